/*
 * Walks the box tree of an MP4 from the top level down to its tracks and gives a length only if
 * the whole file passes. children() turns box headers into ranges of file offsets, descend()
 * follows a chain of types through them, plainTrack() judges one track, and plainLength() checks
 * the movie and keeps the longest track. Failure is an empty optional, or 0 for a timescale, and a
 * single refused track refuses the file. The helpers share the open file's position, so each
 * sequence of reads starts with its own seek.
 */
#include "import/Mp4EditLists.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvela {

namespace {

constexpr std::uint32_t fourcc(const char (&name)[5]) {
    // Through unsigned char first: a signed char above 0x7F would otherwise spread its sign over
    // the higher bytes. "stts" gives 0x73747473, the value number() reads for the same four bytes.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

// More boxes than this in one container is no file worth reading this way.
constexpr std::size_t kMaxBoxes = 100000;
// Entries of a time-to-sample table read at a time.
constexpr std::uint64_t kTimeEntriesAtOnce = 4096;

// Offsets count from the start of the file; `end` is one past the last byte. A 24-byte box at 100
// with a short header has body 108 and end 124.
struct Box {
    std::uint32_t type = 0;
    qint64 body = 0;
    qint64 end = 0;
};

// A big-endian unsigned number of `bytes` bytes at `at`.
std::optional<std::uint64_t> number(QFile& file, qint64 at, int bytes) {
    // Room for the widest field, so `bytes` must not exceed 8.
    char data[8];
    if (!file.seek(at) || file.read(data, bytes) != bytes) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | static_cast<unsigned char>(data[i]);
    }
    return value;
}

// The boxes from `from` to `to`; none when one of them does not fit.
std::optional<std::vector<Box>> children(QFile& file, qint64 from, qint64 to) {
    std::vector<Box> boxes;
    // Fewer than 8 bytes left over cannot hold a header and are ignored, not treated as an error.
    for (qint64 at = from; at + 8 <= to;) {
        const auto size = number(file, at, 4);
        const auto type = number(file, at + 4, 4);
        if (!size || !type || boxes.size() == kMaxBoxes) {
            return std::nullopt;
        }
        qint64 body = at + 8;
        std::uint64_t length = *size;
        // A size of 1 means the real length follows the type as 64 bits, which makes the header 16
        // bytes long.
        if (length == 1) {
            const auto large = number(file, at + 8, 8);
            if (!large) {
                return std::nullopt;
            }
            length = *large;
            body = at + 16;
        } else if (length == 0) {
            length = static_cast<std::uint64_t>(to - at);
        }
        // A length shorter than its own header could keep the loop from moving on, and one past
        // `to` would leave the container. Comparing unsigned, before the cast to qint64, also
        // refuses 64-bit lengths too large for a signed offset.
        if (length < static_cast<std::uint64_t>(body - at) ||
            length > static_cast<std::uint64_t>(to - at)) {
            return std::nullopt;
        }
        boxes.push_back(
            {static_cast<std::uint32_t>(*type), body, at + static_cast<qint64>(length)});
        at += static_cast<qint64>(length);
    }
    return boxes;
}

// The first match wins. The pointer leads into `boxes`, which must outlive it and stay unchanged.
const Box* find(const std::vector<Box>& boxes, std::uint32_t type) {
    for (const Box& box : boxes) {
        if (box.type == type) {
            return &box;
        }
    }
    return nullptr;
}

// The child of `box` reached through `path`, or none.
std::optional<Box> descend(QFile& file, const Box& box, std::initializer_list<std::uint32_t> path) {
    Box at = box;
    for (std::uint32_t type : path) {
        const auto inside = children(file, at.body, at.end);
        const Box* next = inside ? find(*inside, type) : nullptr;
        if (!next) {
            return std::nullopt;
        }
        // Copied, because `next` points into a list that dies at the end of this round.
        at = *next;
    }
    return at;
}

// The timescale of an "mvhd" or "mdhd" box (both lay it out alike); 0 when unreadable.
std::uint64_t timescale(QFile& file, const Box& header) {
    const auto version = number(file, header.body, 1);
    if (!version) {
        return 0;
    }
    // Four bytes of version and flags, then two times of 4 bytes each (12), or of 8 bytes each in
    // version 1 (20).
    const qint64 at = header.body + (*version == 1 ? 20 : 12);
    if (at + 4 > header.end) {
        return 0;
    }
    return number(file, at, 4).value_or(0);
}

// What a track's "stts" table says: its first run and the sum of all durations.
struct Times {
    std::uint64_t firstCount = 0;
    std::uint64_t firstDuration = 0;
    std::uint64_t total = 0;
};

std::optional<Times> times(QFile& file, const Box& stts) {
    const auto count = number(file, stts.body + 4, 4);
    // The entries start 8 bytes into the body and take 8 bytes each, so two entries need a body of
    // 24. The seek places the file for the loop, which reads on without seeking again.
    if (!count || *count == 0 || stts.body + 8 + static_cast<qint64>(*count) * 8 > stts.end ||
        !file.seek(stts.body + 8)) {
        return std::nullopt;
    }
    Times result;
    // Read a piece at a time: a long variable-rate track has a table of some megabytes.
    for (std::uint64_t done = 0; done < *count;) {
        // 10000 entries are read as 4096, 4096 and 1808, so at most 32 KiB of table is held at
        // once.
        const std::uint64_t piece = std::min<std::uint64_t>(*count - done, kTimeEntriesAtOnce);
        const QByteArray table = file.read(static_cast<qint64>(piece) * 8);
        if (table.size() != static_cast<qsizetype>(piece) * 8) {
            return std::nullopt;
        }
        const auto word = [&](std::uint64_t at) {
            std::uint32_t value = 0;
            for (std::uint64_t i = 0; i < 4; ++i) {
                value =
                    value << 8 | static_cast<unsigned char>(table[static_cast<qsizetype>(at + i)]);
            }
            // Widened to 64 bits so that a count times a duration, both 32-bit, cannot overflow in
            // the sum below.
            return std::uint64_t{value};
        };
        if (done == 0) {
            result.firstCount = word(0);
            result.firstDuration = word(4);
        }
        for (std::uint64_t entry = 0; entry < piece; ++entry) {
            result.total += word(entry * 8) * word(entry * 8 + 4);
        }
        done += piece;
    }
    return result;
}

// A track's length in seconds as its edit presents it, when both handlings read the track alike;
// none otherwise. `edited` is set when it has an edit list.
std::optional<double> plainTrack(QFile& file, const Box& trak, std::uint64_t movieScale,
                                 bool& edited) {
    const auto header = descend(file, trak, {fourcc("mdia"), fourcc("mdhd")});
    const auto table = descend(file, trak, {fourcc("mdia"), fourcc("minf"), fourcc("stbl")});
    const auto samples = table ? children(file, table->body, table->end) : std::nullopt;
    const Box* stts = samples ? find(*samples, fourcc("stts")) : nullptr;
    const std::uint64_t mediaScale = header ? timescale(file, *header) : 0;
    const auto run = stts ? times(file, *stts) : std::nullopt;
    // Also refuses a track without a sample table, and keeps the division below from meeting a
    // zero.
    if (mediaScale == 0 || !run) {
        return std::nullopt;
    }
    const auto elst = descend(file, trak, {fourcc("edts"), fourcc("elst")});
    if (!elst) {
        // Without an edit the samples play in full: a total of 480000 at 48000 is 10 seconds.
        // `edited` keeps what earlier tracks set.
        return static_cast<double>(run->total) / static_cast<double>(mediaScale);
    }
    edited = true;
    const auto version = number(file, elst->body, 1);
    const auto entries = number(file, elst->body + 4, 4);
    // Version 1 stores the edit's duration and start in 8 bytes each, otherwise 4; the rate after
    // them takes 4 either way.
    const int wide = version && *version == 1 ? 8 : 4;
    if (!entries || *entries != 1 || elst->body + 8 + 2 * wide + 4 > elst->end) {
        return std::nullopt;
    }
    const auto duration = number(file, elst->body + 8, wide);
    const auto start = number(file, elst->body + 8 + wide, wide);
    const auto rate = number(file, elst->body + 8 + 2 * wide, 4);
    // The start is a signed field read as unsigned, so a value with the top bit set is negative.
    // An empty edit, whose start is -1, is refused this way.
    const std::uint64_t negative = wide == 8 ? std::uint64_t{1} << 63 : std::uint64_t{1} << 31;
    // The rate is 16.16 fixed point, so 0x00010000 is normal speed, and an unreadable rate
    // compares unequal. With a first duration of 1024, a start of 1024 drops exactly one sample
    // and passes; 2112 leaves a remainder of 64 and is refused. The dropped samples must also lie
    // within the first run, where that duration holds.
    if (!duration || !start || *start >= negative || rate != std::uint64_t{0x00010000} ||
        find(*samples, fourcc("ctts")) || run->firstDuration == 0 ||
        *start % run->firstDuration != 0 || *start / run->firstDuration > run->firstCount) {
        return std::nullopt;
    }
    // The edit's length in the track's own timescale, rounded as FFmpeg rounds it.
    const unsigned __int128 length =
        (static_cast<unsigned __int128>(*duration) * mediaScale + movieScale / 2) / movieScale;
    // An edit of 10000 at movie scale 1000 is 441000 at media scale 44100; with a start of 1024 it
    // covers a total of up to 442024. A larger total means samples are cut at the end.
    if (*start + length < run->total) {
        return std::nullopt;
    }
    // The edit's duration counts in the movie's timescale, not the track's.
    return static_cast<double>(*duration) / static_cast<double>(movieScale);
}

} // namespace

std::optional<double> Mp4EditLists::plainLength(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const auto top = children(file, 0, file.size());
    // Fragments keep sample times outside the "stts" table, so its total would not describe the
    // file.
    if (!top || find(*top, fourcc("moof"))) {
        return std::nullopt;
    }
    const Box* moov = find(*top, fourcc("moov"));
    if (!moov) {
        return std::nullopt;
    }
    const auto inside = children(file, moov->body, moov->end);
    const Box* header = inside ? find(*inside, fourcc("mvhd")) : nullptr;
    // "mvex" announces fragments even where no "moof" was found.
    if (!header || find(*inside, fourcc("mvex"))) {
        return std::nullopt;
    }
    const std::uint64_t movieScale = timescale(file, *header);
    if (movieScale == 0) {
        return std::nullopt;
    }
    bool edited = false;
    double longest = 0;
    for (const Box& box : *inside) {
        if (box.type != fourcc("trak")) {
            continue;
        }
        const auto length = plainTrack(file, box, movieScale, edited);
        if (!length) {
            return std::nullopt;
        }
        longest = std::max(longest, *length);
    }
    // Files without an edit list get no answer, even though their length is known by now.
    if (!edited) {
        return std::nullopt;
    }
    return longest;
}

} // namespace corvela
