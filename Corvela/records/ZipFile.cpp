/*
 * Writes ZIP archives of stored (uncompressed) files and reads entries that are stored or
 * deflated, from memory or as a stream. Writing puts each file's bytes behind a local header and
 * gathers the central records, which follow the last file together with the end record. Reading
 * starts at that end record: entries() walks the central records and yields byte ranges, which
 * data() or extract() turn into content, so an Entry belongs with the archive it came from. Both
 * accept content only when length and CRC-32 match, but extract() has already passed bytes on by
 * then.
 */
#include "records/ZipFile.h"

#include "languages/L10n.h"
#include "platform/desktop/WholeWrite.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace corvela {

namespace {

// Signatures are little-endian numbers: put32() writes 0x04034B50 as the bytes 50 4B 03 04, which
// begin with "PK".
constexpr quint32 localSignature = 0x04034B50;
constexpr quint32 centralSignature = 0x02014B50;
constexpr quint32 endSignature = 0x06054B50;
constexpr qint64 localHeaderSize = 30;
constexpr qint64 centralHeaderSize = 46;
constexpr qint64 endRecordSize = 22;
constexpr qint64 longestComment = 65'535;
// The entry count and the 32-bit values stop one below 0xFFFF and 0xFFFFFFFF, because ZIP uses
// those two to say that the real number stands in a Zip64 record, which write() does not produce.
constexpr qint64 maxEntries = 0xFFFE;
constexpr qint64 max32 = 0xFFFFFFFE;
constexpr qint64 maxNameBytes = 0xFFFE;
// Deflate cannot expand data by more than about 1032 to 1; a larger claim is a lie.
constexpr qint64 maxDeflateRatio = 1032;

// What is read or written at a time when an entry streams to or from a file.
constexpr qint64 streamChunk = qint64(1) << 20;

// Extends the CRC so far by `length` bytes, so a file fed in chunks gives the same value as in one
// piece.
quint32 crc32Update(quint32 crc, const char* bytes, qint64 length) {
    return static_cast<quint32>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<z_size_t>(length)));
}

quint32 crc32Of(const char* bytes, qint64 length) {
    return crc32Update(0, bytes, length);
}

// Appends the low 16 bits, lower byte first, whatever the machine's byte order. Higher bits are
// dropped, so write() checks its counts and lengths beforehand.
void put16(QByteArray& out, quint32 value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Little-endian fields of an archive from outside: nothing is read past its end.
class Bytes {
public:
    // Keeps a reference and not a copy: the byte array must outlive this object.
    explicit Bytes(const QByteArray& data) : data_(data) {}

    qint64 size() const { return data_.size(); }

    std::optional<quint32> u16(qint64 at) const {
        // `at` has 64 bits, so an offset near 4 GiB taken from the archive cannot wrap round in
        // the sum.
        if (at < 0 || at + 2 > size()) {
            return std::nullopt;
        }
        return byte(at) | byte(at + 1) << 8;
    }

    std::optional<quint32> u32(qint64 at) const {
        if (at < 0 || at + 4 > size()) {
            return std::nullopt;
        }
        return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    }

private:
    // Without the cast a byte from 0x80 up could be sign-extended, and its upper bits would spoil
    // the value it is combined into.
    quint32 byte(qint64 at) const { return static_cast<unsigned char>(data_[at]); }

    const QByteArray& data_;
};

struct DosStamp {
    quint16 time = 0;
    quint16 date = 0;
};

// Stores local time without a zone. An invalid time becomes 1980-01-01 00:00, the earliest the
// format can hold.
DosStamp dosStamp(const QDateTime& modified) {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (modified.isValid()) {
        QDateTime local = modified.toLocalTime();
        year = local.date().year();
        month = local.date().month();
        day = local.date().day();
        hour = local.time().hour();
        minute = local.time().minute();
        second = local.time().second();
    }
    // The year field has 7 bits from 1980: later years would spill into the month.
    year = std::clamp(year, 1980, 2107);
    // The factors shift each part into its own bit field, and seconds are halved to fit 5 bits, so
    // an odd second is lost. 2025-03-01 09:30:00 gives time 9·2048 + 30·32 = 19392 and date 45·512
    // + 3·32 + 1 = 23137.
    return {.time = static_cast<quint16>(hour * 2048 + minute * 32 + second / 2),
            .date = static_cast<quint16>((year - 1980) * 512 + month * 32 + day)};
}

// Offsets 4 to 29 of a local header, which the central record repeats.
void putCommonFields(QByteArray& out, DosStamp stamp, quint32 crc, quint32 size,
                     quint32 nameLength) {
    put16(out, 20);     // version needed to extract
    put16(out, 0x0800); // the name is UTF-8
    put16(out, 0);      // stored
    put16(out, stamp.time);
    put16(out, stamp.date);
    put32(out, crc);
    // Packed and unpacked size are the same number because the entry is stored.
    put32(out, size);
    put32(out, size);
    put16(out, nameLength);
    put16(out, 0); // no extra field
}

ZipFile::WriteError fileError(const QFileDevice& file) {
    return {.fileError = file.fileName() + QStringLiteral(": ") + file.errorString()};
}

ZipFile::WriteError limit() {
    return {.failure = ZipFile::Failure::tooLarge};
}

// Inflates raw deflate data into exactly `size` bytes: a stream that ends early, runs on
// past `size` or does not decode is damage. Both lengths come from 32-bit fields.
std::optional<QByteArray> inflateExactly(const char* packed, qint64 packedLength, qint64 size) {
    // The bytes start undefined; the check of total_out at the end makes sure that all of them
    // were written before the array is returned.
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits make zlib expect bare deflate data, as ZIP entries hold it, without the
    // zlib header and checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed));
    stream.avail_in = static_cast<uInt>(packedLength);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    int status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END && stream.avail_out == 0) {
        // The buffer is full; the stream may still end without another byte.
        char spare = 0;
        stream.next_out = reinterpret_cast<Bytef*>(&spare);
        stream.avail_out = 1;
        status = inflate(&stream, Z_FINISH);
        // A byte that landed in `spare` means that the data run on past `size`. If none did and
        // the stream ended, `status` is Z_STREAM_END and the result stands.
        if (stream.avail_out == 0) {
            status = Z_DATA_ERROR;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || stream.total_out != static_cast<uLong>(size)) {
        return std::nullopt;
    }
    return out;
}

} // namespace

QString ZipFile::WriteError::message() const {
    // A set `failure` wins; `fileError` counts only without one.
    return failure ? ZipFile::message(*failure) : fileError;
}

QString ZipFile::message(Failure failure) {
    switch (failure) {
    case Failure::notAnArchive:
        return L10n::text(QStringLiteral("不是可读的文件 / The file cannot be read"));
    case Failure::tooLarge:
        return L10n::text(QStringLiteral("文件太大 / The file is too large"));
    case Failure::damaged:
        break;
    }
    return L10n::text(QStringLiteral("文件已损坏 / The file is damaged"));
}

std::expected<void, ZipFile::WriteError>
ZipFile::write(const std::vector<std::pair<QString, QString>>& files, const QString& destination,
               const QDateTime& modified) {
    if (static_cast<qint64>(files.size()) > maxEntries) {
        return std::unexpected(limit());
    }
    // QSaveFile collects the output in a temporary file and replaces `destination` only on
    // commit(). Each early return below therefore drops what was written and leaves an existing
    // file as it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return std::unexpected(fileError(out));
    }
    const DosStamp stamp = dosStamp(modified);
    qint64 offset = 0;
    QByteArray central;
    for (const auto& [name, path] : files) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            return std::unexpected(fileError(in));
        }
        // The size is fixed here because the header states it before the bytes are copied. Bytes
        // added to the file later are left out; a file that shrinks makes read() come back empty
        // and ends the write.
        const qint64 length = in.size();
        const QByteArray nameBytes = name.normalized(QString::NormalizationForm_C).toUtf8();
        // Must come before the casts to 32 bits below, which would silently cut larger values.
        // `offset` is included because the central record stores it in 32 bits too.
        if (length > max32 || offset > max32 || nameBytes.size() > maxNameBytes) {
            return std::unexpected(limit());
        }
        // The header goes first with the CRC-32 left open; it is filled in once the bytes
        // have streamed past, so no part is ever held whole in memory.
        const qint64 headerAt = out.pos();
        QByteArray header;
        put32(header, localSignature);
        putCommonFields(header, stamp, 0, static_cast<quint32>(length),
                        static_cast<quint32>(nameBytes.size()));
        header.append(nameBytes);
        if (!writeWhole(out, header)) {
            return std::unexpected(fileError(out));
        }
        quint32 crc = crc32Of(nullptr, 0);
        QByteArray chunk(streamChunk, Qt::Uninitialized);
        qint64 copied = 0;
        while (copied < length) {
            const qint64 got = in.read(chunk.data(), std::min(streamChunk, length - copied));
            if (got <= 0) {
                return std::unexpected(fileError(in));
            }
            crc = crc32Update(crc, chunk.constData(), got);
            if (!writeWhole(out, QByteArrayView(chunk.constData(), got))) {
                return std::unexpected(fileError(out));
            }
            copied += got;
        }
        QByteArray crcBytes;
        put32(crcBytes, crc);
        // The CRC lies at offset 14 of the local header: 4 bytes of signature, then 2 each for
        // version, flags, method, time and date. The second seek goes back to the end of the data,
        // where the next header must follow: with a 5-byte name and 100 bytes of data, 30 + 5 +
        // 100 = 135 bytes after `headerAt`.
        if (!out.seek(headerAt + 14) || !writeWhole(out, crcBytes) ||
            !out.seek(headerAt + localHeaderSize + nameBytes.size() + length)) {
            return std::unexpected(fileError(out));
        }
        // The central record has a "made by" field that the local header lacks, so the common
        // fields lie two bytes further on: the CRC at 16 instead of 14. entries() reads them at
        // these places.
        put32(central, centralSignature);
        put16(central, 20); // made by: version 2.0, host 0
        putCommonFields(central, stamp, crc, static_cast<quint32>(length),
                        static_cast<quint32>(nameBytes.size()));
        put16(central, 0); // comment length
        put16(central, 0); // disk number start
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, static_cast<quint32>(offset));
        central.append(nameBytes);
        offset += localHeaderSize + nameBytes.size() + length;
    }
    // The loop checks `offset` only before each file, so the last one may have pushed it over the
    // limit.
    if (offset > max32 || central.size() > max32) {
        return std::unexpected(limit());
    }
    QByteArray end;
    put32(end, endSignature);
    // The archive is a single disk: both disk numbers are 0, and the entry counts for this disk
    // and for the whole archive agree.
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<quint32>(files.size()));
    put16(end, static_cast<quint32>(files.size()));
    put32(end, static_cast<quint32>(central.size()));
    put32(end, static_cast<quint32>(offset));
    put16(end, 0);
    // The condition stops at the first failure, so commit() runs only when the directory and the
    // end record are complete.
    if (!writeWhole(out, central) || !writeWhole(out, end) || !out.commit()) {
        return std::unexpected(fileError(out));
    }
    return {};
}

std::expected<std::vector<ZipFile::Entry>, ZipFile::Failure>
ZipFile::entries(const QByteArray& archive) {
    const Bytes bytes(archive);
    const qint64 length = bytes.size();
    if (length < endRecordSize) {
        return std::unexpected(Failure::notAnArchive);
    }
    qint64 endAt = -1;
    // A comment of up to 65,535 bytes may follow the end record, so the search runs backwards from
    // the last place where 22 bytes fit. In a 100-byte archive it goes from 78 down to 0, and the
    // match nearest the end wins.
    const qint64 lowest = std::max<qint64>(0, length - endRecordSize - longestComment);
    for (qint64 p = length - endRecordSize; p >= lowest; --p) {
        if (bytes.u32(p) == endSignature) {
            endAt = p;
            break;
        }
    }
    if (endAt < 0) {
        return std::unexpected(Failure::notAnArchive);
    }
    const auto total = bytes.u16(endAt + 10);
    const auto directory = bytes.u32(endAt + 16);
    if (!total || !directory) {
        return std::unexpected(Failure::damaged);
    }
    std::vector<Entry> found;
    // Every record takes at least 46 bytes, so the archive bounds what may be reserved.
    found.reserve(std::min<qint64>(*total, length / centralHeaderSize));
    qint64 at = *directory;
    for (quint32 i = 0; i < *total; ++i) {
        // An empty optional is unequal to the signature, so an offset outside the archive fails
        // here just as wrong bytes do.
        if (bytes.u32(at) != centralSignature) {
            return std::unexpected(Failure::damaged);
        }
        const auto method = bytes.u16(at + 10);
        const auto crc = bytes.u32(at + 16);
        const auto packedSize = bytes.u32(at + 20);
        const auto size = bytes.u32(at + 24);
        const auto nameLength = bytes.u16(at + 28);
        const auto extraLength = bytes.u16(at + 30);
        const auto commentLength = bytes.u16(at + 32);
        const auto localAt = bytes.u32(at + 42);
        if (!method || !crc || !packedSize || !size || !nameLength || !extraLength ||
            !commentLength || !localAt) {
            return std::unexpected(Failure::damaged);
        }
        const qint64 nameAt = at + centralHeaderSize;
        // The name is read through a raw pointer below, without the bounds check of u16() and
        // u32(), so its end is checked here.
        if (nameAt + *nameLength > length) {
            return std::unexpected(Failure::damaged);
        }
        if (bytes.u32(*localAt) != localSignature) {
            return std::unexpected(Failure::damaged);
        }
        // The local header has its own lengths, and its extra field may differ from the central
        // one; using the central lengths could miss the start of the data.
        const auto localNameLength = bytes.u16(*localAt + 26);
        const auto localExtraLength = bytes.u16(*localAt + 28);
        if (!localNameLength || !localExtraLength) {
            return std::unexpected(Failure::damaged);
        }
        const qint64 dataAt =
            qint64(*localAt) + localHeaderSize + *localNameLength + *localExtraLength;
        const qint64 dataEnd = dataAt + *packedSize;
        if (dataEnd > length) {
            return std::unexpected(Failure::damaged);
        }
        found.push_back(Entry{
            .name = QString::fromUtf8(archive.constData() + nameAt, *nameLength),
            .method = static_cast<int>(*method),
            .crc = *crc,
            .size = *size,
            .packedBegin = dataAt,
            .packedEnd = dataEnd,
        });
        // Extra field and comment are stepped over unread. With a 5-byte name and neither of them,
        // the next record begins 46 + 5 = 51 bytes on.
        at = nameAt + *nameLength + *extraLength + *commentLength;
    }
    return found;
}

std::expected<QByteArray, ZipFile::Failure>
ZipFile::data(const Entry& entry, const QByteArray& archive, qint64 maxSize) {
    // The range is checked again because nothing ties an Entry to the archive passed with it.
    if (entry.packedBegin < 0 || entry.packedEnd < entry.packedBegin ||
        entry.packedEnd > archive.size() || entry.size < 0) {
        return std::unexpected(Failure::damaged);
    }
    // Has to precede the inflating: the size is only the archive's claim, and inflateExactly()
    // allocates that much up front.
    if (entry.size > maxSize) {
        return std::unexpected(Failure::tooLarge);
    }
    const char* packed = archive.constData() + entry.packedBegin;
    const qint64 packedLength = entry.packedEnd - entry.packedBegin;
    QByteArray result;
    if (entry.method == 8) {
        // An empty entry is not inflated; the check at the end then requires a CRC of 0, the
        // CRC-32 of no bytes.
        if (entry.size > 0) {
            // For 10 packed bytes the largest size let through is 10·1032 + 64 = 10384.
            if (entry.size > packedLength * maxDeflateRatio + 64) {
                return std::unexpected(Failure::damaged);
            }
            auto inflated = inflateExactly(packed, packedLength, entry.size);
            if (!inflated) {
                return std::unexpected(Failure::damaged);
            }
            result = std::move(*inflated);
        }
    } else if (entry.method == 0) {
        if (packedLength != entry.size) {
            return std::unexpected(Failure::damaged);
        }
        result = QByteArray(packed, packedLength);
    } else {
        return std::unexpected(Failure::damaged);
    }
    if (result.size() != entry.size || crc32Of(result.constData(), result.size()) != entry.crc) {
        return std::unexpected(Failure::damaged);
    }
    return result;
}

std::expected<void, ZipFile::WriteError> ZipFile::extract(const Entry& entry, QIODevice& archive,
                                                          QIODevice& out, qint64 maxSize) {
    auto failed = [](Failure failure) { return std::unexpected(WriteError{.failure = failure}); };
    auto fileFailed = [](const QIODevice& device) {
        return std::unexpected(WriteError{.fileError = device.errorString()});
    };
    if (entry.packedBegin < 0 || entry.packedEnd < entry.packedBegin || entry.size < 0 ||
        entry.packedEnd > archive.size()) {
        return failed(Failure::damaged);
    }
    if (entry.size > maxSize) {
        return failed(Failure::tooLarge);
    }
    const qint64 packedLength = entry.packedEnd - entry.packedBegin;
    // Settled before `out` gets a byte: a stored entry must have equal sizes, a deflated one a
    // possible ratio, and other methods are refused.
    if ((entry.method == 0 && packedLength != entry.size) ||
        (entry.method == 8 && entry.size > packedLength * maxDeflateRatio + 64) ||
        (entry.method != 0 && entry.method != 8)) {
        return failed(Failure::damaged);
    }
    if (!archive.seek(entry.packedBegin)) {
        return fileFailed(archive);
    }
    // At most one chunk, less for a small entry, and never empty even when there is no packed
    // data.
    QByteArray packed(std::min(streamChunk, std::max<qint64>(packedLength, 1)), Qt::Uninitialized);
    QByteArray inflated;
    z_stream stream{};
    if (entry.method == 8) {
        inflated.resize(streamChunk);
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            return failed(Failure::damaged);
        }
    }
    // Created only after inflateInit2() succeeded, so each return from here on releases zlib's
    // state once. A stored entry has no such state, hence `on`.
    struct Ender {
        z_stream* stream;
        bool on;
        ~Ender() {
            if (on) {
                inflateEnd(stream);
            }
        }
    } ender{&stream, entry.method == 8};

    quint32 crc = crc32Of(nullptr, 0);
    qint64 produced = 0;
    // Hands on what came out; past the entry's size is damage, a short write the file's.
    auto deliver = [&](const char* bytes, qint64 length) -> std::expected<void, WriteError> {
        // Counting comes before writing, so no byte beyond the entry's size reaches `out`; the
        // piece that would cross the limit is refused whole.
        produced += length;
        if (produced > entry.size) {
            return failed(Failure::damaged);
        }
        crc = crc32Update(crc, bytes, length);
        if (out.write(bytes, length) != length) {
            return fileFailed(out);
        }
        return {};
    };
    qint64 remaining = packedLength;
    auto readSome = [&]() -> qint64 {
        const qint64 got = archive.read(packed.data(), std::min<qint64>(packed.size(), remaining));
        // A failed read gives -1, which must not raise `remaining`. The limit in the read above
        // keeps the bytes after this entry out of the buffer.
        remaining -= std::max<qint64>(got, 0);
        return got;
    };
    bool ended = entry.method == 0;
    if (entry.method == 0) {
        while (remaining > 0) {
            const qint64 got = readSome();
            if (got <= 0) {
                return fileFailed(archive);
            }
            if (auto delivered = deliver(packed.constData(), got); !delivered) {
                return delivered;
            }
        }
    }
    while (!ended) {
        // Reads only once zlib has used up the last chunk, because readSome() overwrites the
        // buffer that `next_in` points into.
        if (stream.avail_in == 0 && remaining > 0) {
            const qint64 got = readSome();
            if (got <= 0) {
                return fileFailed(archive);
            }
            stream.next_in = reinterpret_cast<Bytef*>(packed.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
        stream.avail_out = static_cast<uInt>(inflated.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that this call could make no progress; while packed bytes remain,
        // the next round refills the input and goes on.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return failed(Failure::damaged);
        }
        const qint64 got = inflated.size() - stream.avail_out;
        if (got > 0) {
            if (auto delivered = deliver(inflated.constData(), got); !delivered) {
                return delivered;
            }
        }
        ended = status == Z_STREAM_END;
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && remaining == 0) {
            break; // all input taken and no progress: the stream is cut off
        }
    }
    // A mismatch shows only after everything was delivered, so on failure `out` may hold partial
    // or wrong content that the caller has to discard.
    if (!ended || produced != entry.size || crc != entry.crc) {
        return failed(Failure::damaged);
    }
    return {};
}

// Gives the name back unchanged or not at all; nothing is repaired. Only the text is examined, not
// the file system.
std::optional<QString> ZipFile::safeRelativePath(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return std::nullopt;
    }
    // Holds for whatever character comes first, so "1:x" is refused like "C:/x".
    if (name.size() >= 2 && name[1] == QLatin1Char(':')) {
        return std::nullopt; // a drive letter
    }
    if (std::ranges::any_of(name, [](QChar ch) { return ch.category() == QChar::Other_Control; })) {
        return std::nullopt;
    }
    // One trailing slash is dropped for the check only: "a/b/" passes and is returned with its
    // slash, while "a//b" has an empty segment and is refused.
    QString path = name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name;
    for (const auto& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return std::nullopt;
        }
    }
    return name;
}

} // namespace corvela
