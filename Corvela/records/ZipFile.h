#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace corvela {

// The small part of the ZIP format that meeting packages need. The writer stores files
// uncompressed with UTF-8 names and one modification time, streaming each file through a
// small buffer; the readers take stored and deflated entries from an archive held in memory
// (a mapped file will do) or stream one entry out of an archive file, and check each
// entry's size and CRC-32.
// No ZIP64, no multi-disk archives, no encryption.
//
// The readers take archives from other people: every offset is checked against the
// archive's bounds and an entry's size is checked before anything is allocated for it. They
// report entry names as they are; a caller that extracts files must pass each name through
// safeRelativePath() and refuse the entry when it gives nothing.
//
// No state is kept: every operation may run on any thread.
class ZipFile {
public:
    enum class Failure { notAnArchive, tooLarge, damaged };

    // What the writer fails with: a limit of the format, or the file system's own error.
    struct WriteError {
        std::optional<Failure> failure;
        QString fileError;

        QString message() const;
    };

    // One entry of the central directory.
    struct Entry {
        QString name;           // decoded from UTF-8, invalid bytes as U+FFFD
        int method = 0;         // 0 stored, 8 deflated; other methods are listed but not read
        quint32 crc = 0;        // CRC-32 of the uncompressed bytes
        qint64 size = 0;        // uncompressed size in bytes
        qint64 packedBegin = 0; // the stored or compressed bytes: [packedBegin, packedEnd)
        qint64 packedEnd = 0;

        bool operator==(const Entry&) const = default;
    };

    // Readers refuse to inflate an entry larger than this unless told otherwise.
    static constexpr qint64 defaultMaxEntrySize = qint64(1) << 30;

    // The message shown for a failure, in the interface language.
    static QString message(Failure failure);

    // Writes `files` (entry name, path of a local file), in order, to `destination`,
    // replacing any file there, every entry stamped with `modified` in local time. The archive
    // is written beside and put in place only once whole: a failure part-way (a full disk)
    // leaves no file at `destination` and any file there as it was. More than 65,534 entries
    // fail before anything is written.
    [[nodiscard]] static std::expected<void, WriteError>
    write(const std::vector<std::pair<QString, QString>>& files, const QString& destination,
          const QDateTime& modified);

    // The entries of `archive`, in central-directory order; duplicate names are kept.
    [[nodiscard]] static std::expected<std::vector<Entry>, Failure>
    entries(const QByteArray& archive);

    // The uncompressed bytes of `entry`. An entry whose size exceeds `maxSize` fails with
    // tooLarge before anything is allocated for it.
    [[nodiscard]] static std::expected<QByteArray, Failure>
    data(const Entry& entry, const QByteArray& archive, qint64 maxSize = defaultMaxEntrySize);

    // Copies or inflates `entry` of the archive file `archive` (open for reading; the
    // entries were listed from its bytes) into `out`, a megabyte at a time, so that an entry
    // of any size costs the same memory. An entry whose size exceeds `maxSize` fails with
    // tooLarge before anything is read; one that inflates to more or fewer bytes than its
    // size, or to the wrong CRC-32, fails with damaged, having written only up to its size.
    // A read or write error of the files fails with the file's error.
    [[nodiscard]] static std::expected<void, WriteError>
    extract(const Entry& entry, QIODevice& archive, QIODevice& out,
            qint64 maxSize = defaultMaxEntrySize);

    // `name` as a relative path that cannot leave the folder it is extracted into, or
    // nothing: absolute names, drive letters, backslashes, "." and ".." segments, empty
    // segments and control characters are refused. A trailing "/" (a folder entry) is kept.
    static std::optional<QString> safeRelativePath(const QString& name);
};

} // namespace corvela
