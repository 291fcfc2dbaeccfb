#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace pelnor::speech {

// A content digest fed piece by piece as a download's bytes arrive, so that checking a
// finished file needs no second pass over it: SHA-256, or the SHA-1 of a git blob (a header of
// the file's size, then the content). One thread at a time.
class StreamDigest {
public:
    [[nodiscard]] static StreamDigest sha256();
    // `size` is the whole file's length, which the blob header carries.
    [[nodiscard]] static StreamDigest gitBlobSha1(std::uint64_t size);

    StreamDigest(StreamDigest&&) noexcept;
    StreamDigest& operator=(StreamDigest&&) noexcept;
    ~StreamDigest();

    void update(std::string_view bytes);
    // Feeds the first `bytes` bytes of `file` (all of it when negative), read in 1 MiB
    // pieces. Throws std::filesystem::filesystem_error when it cannot be opened or read, or
    // holds fewer bytes.
    void updateFromFile(const std::filesystem::path& file, std::int64_t bytes = -1);
    // The digest as lowercase hex; the digest is spent afterwards.
    [[nodiscard]] std::string hex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    explicit StreamDigest(std::unique_ptr<evp_md_ctx_st, Free> context);

    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

} // namespace pelnor::speech
