#pragma once

#include <QByteArray>
#include <QString>

#include <map>

namespace corvela {

// The folder indexer's cache of what the language model said of each document of a linked
// folder, by the document's name below the folder, with the size the document had then: a
// compact JSON object of {"size": bytes, "summary": text} per name. The cache file lies in
// the project and may be damaged or edited by hand: an entry whose size is not a whole number
// of bytes a file can have, or whose summary is no text, is left out. Pure; any thread.
struct FolderSummaries {
    struct Summary {
        qint64 size = 0;
        QString summary;
        bool operator==(const Summary&) const = default;
    };
    using Entries = std::map<QString, Summary>;

    // The entries of `bytes`; none for bytes that are no JSON object.
    [[nodiscard]] static Entries decode(const QByteArray& bytes);
    [[nodiscard]] static QByteArray encode(const Entries& entries);
};

} // namespace corvela
