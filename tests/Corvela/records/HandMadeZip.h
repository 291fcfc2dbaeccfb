/*
 * Builds ZIP archives in memory and reads back their little-endian fields. A test makes entries
 * with the factories of Raw, may change any field so that the headers no longer fit the data, and
 * passes them to archiveOf, which writes the fields as they are given.
 */
#pragma once

#include <QByteArray>

#include <vector>

#include <zlib.h>

// Archives made by hand, byte by byte, so that a test can make them lie.
namespace corvela::test {

// The low byte comes first: 0x34 0x12 reads as 0x1234. The caller must make sure that both bytes
// exist.
inline quint32 u16(const QByteArray& b, qsizetype at) {
    return quint8(b[at]) | quint8(b[at + 1]) << 8;
}
inline quint32 u32(const QByteArray& b, qsizetype at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

// Bits above the sixteenth are dropped.
inline void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8 & 0xFF));
}
inline void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline quint32 crcOf(const QByteArray& data) {
    return crc32(0, reinterpret_cast<const Bytef*>(data.constData()), data.size());
}

inline QByteArray deflateRaw(const QByteArray& data) {
    z_stream s{};
    // Negative window bits give a bare deflate stream without zlib's header and trailer, which is
    // what a ZIP entry holds.
    deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so a single deflate call can finish the stream.
    QByteArray out(deflateBound(&s, data.size()), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = data.size();
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = out.size();
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// One entry of a hand-built archive: what the headers claim, and the bytes that follow.
struct Raw {
    QByteArray name;
    int method = 0;
    QByteArray packed;
    quint32 crc = 0;
    // The size before packing, as is the checksum; the packed size is taken from the bytes
    // themselves.
    quint32 size = 0;

    static Raw stored(QByteArray name, QByteArray data) {
        return {name, 0, data, crcOf(data), quint32(data.size())};
    }
    static Raw deflated(QByteArray name, QByteArray data) {
        return {name, 8, deflateRaw(data), crcOf(data), quint32(data.size())};
    }
};

inline QByteArray archiveOf(const std::vector<Raw>& entries, const QByteArray& comment = {}) {
    QByteArray out, central;
    for (const auto& e : entries) {
        // Taken before the local header is written, since the central directory has to point at
        // its first byte. After an entry named "a" with two stored bytes, the next offset is 30 +
        // 1 + 2 = 33.
        quint32 offset = out.size();
        // Both headers share this run of fields, so a changed value shows up the same in each.
        auto common = [&](QByteArray& b) {
            put16(b, 20), put16(b, 0x0800), put16(b, e.method), put16(b, 0), put16(b, 0);
            put32(b, e.crc), put32(b, e.packed.size()), put32(b, e.size);
            put16(b, e.name.size()), put16(b, 0);
        };
        put32(out, 0x04034B50);
        common(out);
        out += e.name + e.packed;
        put32(central, 0x02014B50);
        put16(central, 20);
        common(central);
        put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0);
        put32(central, offset);
        central += e.name;
    }
    QByteArray end;
    put32(end, 0x06054B50);
    put16(end, 0), put16(end, 0), put16(end, entries.size()), put16(end, entries.size());
    // The directory follows the entries directly, so their total size is also its offset.
    put32(end, central.size()), put32(end, out.size()), put16(end, comment.size());
    return out + central + end + comment;
}

} // namespace corvela::test
