#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelnor::speech {

// One file of a repository listing.
struct RemoteFile {
    // The file's content digest as the hub sent it: the SHA-256 of an LFS file's content
    // (64 hex digits) or the SHA-1 of the git blob ("blob <size>\0" + content, 40 hex digits).
    struct ContentID {
        enum class Kind { lfsSHA256, gitBlobSHA1 };
        Kind kind;
        std::string value;
        bool operator==(const ContentID&) const = default;
    };

    std::string path;       // inside the repository, "/"-separated
    std::int64_t size = -1; // from the listing; -1 when it gave no integer size
    std::optional<ContentID> contentID;

    bool operator==(const RemoteFile&) const = default;
};

} // namespace pelnor::speech
