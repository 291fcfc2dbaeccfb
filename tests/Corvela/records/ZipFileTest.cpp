/*
 * Checks the ZIP writer and reader against each other and against archives assembled byte by byte.
 * The writer tests go through real files in a temporary folder and inspect header fields at their
 * fixed offsets. The reader tests work in memory: entries() lists the archive and validates its
 * structure, then data() or extract() takes an entry from that list together with the same archive
 * and checks its content. Errors come back as values, where damaged, too large and not an archive
 * are kept apart, and plain file errors carry no such value.
 */
#include "records/ZipFile.h"

#include "HandMadeZip.h"
#include "RecordsTestSupport.h"
#include "languages/L10n.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Failure = ZipFile::Failure;
using namespace test;

// Lists and reads in one step, for archives of a single entry. An error from either stage comes
// back in the same form, so a caller cannot tell which stage refused.
std::expected<QByteArray, Failure> readOnly(const QByteArray& archive) {
    auto entries = ZipFile::entries(archive);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    EXPECT_EQ(entries->size(), 1u);
    return ZipFile::data(entries->front(), archive);
}

// ZipFile::extract of `entry` into memory; the failure it reports.
std::expected<QByteArray, Failure> extracted(const ZipFile::Entry& entry, QByteArray zip,
                                             qint64 maxSize = ZipFile::defaultMaxEntrySize) {
    // QBuffer needs a pointer to a modifiable array, which is why zip is taken by value: the
    // buffer works on this function's own copy.
    QBuffer archive(&zip);
    archive.open(QIODevice::ReadOnly);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    auto taken = ZipFile::extract(entry, archive, out, maxSize);
    if (!taken) {
        // An error without a Failure, such as one from the device, is turned into notAnArchive,
        // which the tests using this helper do not expect, so it still shows up as a mismatch.
        return std::unexpected(taken.error().failure.value_or(Failure::notAnArchive));
    }
    return bytes;
}

// GoogleTest builds a new fixture object for each test, so each gets its own folder, and
// QTemporaryDir removes it at the end.
class ZipWriter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }

    // The QFile closes when the function returns, which flushes the bytes before ZipFile::write
    // opens the path.
    QString file(const QString& name, const QByteArray& bytes) {
        QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // The pairs hold the name inside the archive and the path of the source file. Repeated calls
    // in one test use the same out.zip, so write has to replace an existing file.
    QByteArray writeAndRead(const std::vector<std::pair<QString, QString>>& files,
                            const QDateTime& date) {
        QString out = dir.filePath(QStringLiteral("out.zip"));
        auto written = ZipFile::write(files, out, date);
        EXPECT_TRUE(written.has_value())
            << (written ? "" : written.error().message().toStdString());
        QFile f(out);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir dir;
};

TEST_F(ZipWriter, AnEmptyListIsTheEndRecordAlone) {
    QByteArray zip = writeAndRead({}, QDateTime::currentDateTime());
    // The end record is 22 bytes without a comment. After the 4-byte signature come the disk
    // numbers, counts, directory size, offset and comment length, which are all zero here.
    ASSERT_EQ(zip.size(), 22);
    EXPECT_EQ(u32(zip, 0), 0x06054B50u);
    for (qsizetype at = 4; at < 22; at += 2) {
        EXPECT_EQ(u16(zip, at), 0u) << at;
    }
    EXPECT_EQ(ZipFile::entries(zip)->size(), 0u);
}

TEST_F(ZipWriter, StoredEntriesReadBackWithComposedUtf8Names) {
    const QByteArray record = "# 周会\n\nnotes";
    // 70,000 bytes exceed what 16 bits can hold, so a size cut to two bytes would show.
    const QByteArray audio(70'000, 'a');
    // The odd second is deliberate: DOS times count in steps of two seconds, so 59 is stored as 29
    // and reads back as 58.
    QDateTime stamp(QDate(2025, 3, 1), QTime(10, 15, 59));
    QByteArray zip = writeAndRead({{QStringLiteral("Cafe\u0301.md"), file("a", record)},
                                   {QStringLiteral("dir/录音.m4a"), file("b", audio)},
                                   {QStringLiteral("empty"), file("c", {})}},
                                  stamp);
    // The local header of the first entry.
    EXPECT_EQ(u32(zip, 0), 0x04034B50u);
    // Offsets follow the ZIP local header: version needed at 4, flags at 6 with the bit for UTF-8
    // names, method at 8 with 0 for stored, time at 10 and date at 12.
    EXPECT_EQ(u16(zip, 4), 20u);
    EXPECT_EQ(u16(zip, 6), 0x0800u);
    EXPECT_EQ(u16(zip, 8), 0u);
    EXPECT_EQ(u16(zip, 10), 10u * 2048 + 15 * 32 + 29); // 10:15:58
    // The year is counted from 1980 in the upper 7 bits, then 4 bits of month and 5 of day: 45 *
    // 512 + 3 * 32 + 1 = 23137.
    EXPECT_EQ(u16(zip, 12), (2025u - 1980) * 512 + 3 * 32 + 1);
    // The name length at 26 counts bytes, not characters, and the name starts at 30. The e with
    // its combining accent has become the single é, two bytes in UTF-8.
    EXPECT_EQ(zip.mid(30, u16(zip, 26)), QByteArray("Caf\xC3\xA9.md"));

    auto entries = ZipFile::entries(zip);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, QStringLiteral("Caf\u00e9.md"));
    EXPECT_EQ((*entries)[1].name, QStringLiteral("dir/录音.m4a"));
    EXPECT_EQ((*entries)[1].crc, crcOf(audio));
    EXPECT_EQ(ZipFile::data((*entries)[0], zip), record);
    EXPECT_EQ(ZipFile::data((*entries)[1], zip), audio);
    EXPECT_EQ(ZipFile::data((*entries)[2], zip), QByteArray());
}

TEST_F(ZipWriter, DatesOutsideTheDosRangeAreClamped) {
    QString a = file("a", "x");
    struct Case {
        QDateTime date;
        quint32 time, day;
    } cases[] = {
        {QDateTime(QDate(1975, 3, 14), QTime(8, 30, 4)), 8 * 2048 + 30 * 32 + 2,
         0 * 512 + 3 * 32 + 14},
        // Past 2107 the year would overflow into the other fields.
        {QDateTime(QDate(2200, 12, 31), QTime(23, 59, 59)), 23 * 2048 + 59 * 32 + 29,
         127 * 512 + 12 * 32 + 31},
        {QDateTime(), 0, 0 * 512 + 1 * 32 + 1},
    };
    // For 1975 the year alone moves up to 1980, with month, day and time kept. For 2200 it moves
    // down to 2107, since 2107 - 1980 = 127 fills the 7 bits. An invalid date becomes midnight on
    // 1 January 1980.
    for (const auto& c : cases) {
        QByteArray zip = writeAndRead({{QStringLiteral("a"), a}}, c.date);
        EXPECT_EQ(u16(zip, 10), c.time) << c.date.toString().toStdString();
        EXPECT_EQ(u16(zip, 12), c.day) << c.date.toString().toStdString();
    }
}

TEST_F(ZipWriter, RefusesTooManyEntriesBeforeTouchingTheDestination) {
    QString empty = file("empty", {});
    // The count field has 16 bits, and its top value 65,535 marks a ZIP64 archive, so 65,534 is
    // the largest plain count. The entries share one name and one empty source, which the writer
    // accepts.
    std::vector<std::pair<QString, QString>> files(65'535, {QStringLiteral("e"), empty});
    QString out = dir.filePath(QStringLiteral("many.zip"));
    auto refused = ZipFile::write(files, out, QDateTime::currentDateTime());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().failure, Failure::tooLarge);
    // The count is checked before the destination is opened; otherwise a refused call would leave
    // a new or emptied file behind.
    EXPECT_FALSE(QFile::exists(out));

    files.pop_back();
    ASSERT_TRUE(ZipFile::write(files, out, QDateTime::currentDateTime()).has_value());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(ZipFile::entries(f.readAll())->size(), 65'534u);
}

TEST_F(ZipWriter, PassesOnFileErrors) {
    auto missing =
        ZipFile::write({{QStringLiteral("a"), dir.filePath(QStringLiteral("none"))}},
                       dir.filePath(QStringLiteral("x.zip")), QDateTime::currentDateTime());
    ASSERT_FALSE(missing.has_value());
    // An empty failure marks an error from the file system, and its message has to name the file
    // concerned.
    EXPECT_FALSE(missing.error().failure);
    EXPECT_TRUE(missing.error().message().contains(QStringLiteral("none")));
    // Limits show the bilingual text in the interface language.
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(ZipFile::WriteError{.failure = Failure::tooLarge}.message(),
              QStringLiteral("The file is too large"));

    // The list is empty, so the destination in a folder that does not exist is the one thing that
    // can fail.
    auto unwritable = ZipFile::write({}, dir.filePath(QStringLiteral("no/such/dir.zip")),
                                     QDateTime::currentDateTime());
    ASSERT_FALSE(unwritable.has_value());
    EXPECT_FALSE(unwritable.error().failure);
}

TEST(ZipReader, FindsTheEndRecordAndChecksTheArchive) {
    // The signature is present, but only 4 bytes remain from it to the end, too few for a 22-byte
    // record.
    EXPECT_EQ(ZipFile::entries(QByteArray(21, '\0').append("PK\x05\x06")).error(),
              Failure::notAnArchive);
    // 17 + 4 = 21 bytes, one less than the smallest possible archive.
    EXPECT_EQ(ZipFile::entries(QByteArray("PK\x05\x06").prepend(QByteArray(17, '\0'))).error(),
              Failure::notAnArchive); // 21 bytes
    EXPECT_EQ(ZipFile::entries(QByteArray(100, 'x')).error(), Failure::notAnArchive);

    // A comment follows the end record, so the record begins 122 bytes before the end and has to
    // be searched for, not expected at a fixed place.
    auto commented = ZipFile::entries(archiveOf({Raw::stored("a", "hello")}, QByteArray(100, 'c')));
    ASSERT_TRUE(commented.has_value());
    EXPECT_EQ(commented->size(), 1u);

    // An end record of zero entries lists nothing, whatever comes before it.
    QByteArray zero = archiveOf({});
    EXPECT_EQ(ZipFile::entries(QByteArray("garbage PK\x01\x02") + zero)->size(), 0u);
}

TEST(ZipReader, ReadsDeflatedEntries) {
    QByteArray text = QByteArray("一二三 meeting notes ").repeated(500);
    EXPECT_EQ(readOnly(archiveOf({Raw::deflated("n.md", text)})), text);

    // The fields are name, method, packed bytes, checksum and size. Method 8 is deflate, and the
    // CRC-32 of no data is 0, so this entry is consistent.
    Raw emptyOk{"e", 8, deflateRaw({}), 0, 0};
    EXPECT_EQ(readOnly(archiveOf({emptyOk})), QByteArray());
    // A claimed size of 0 must not skip the checks: the checksum is 1 and the stream holds one
    // byte.
    Raw emptyBadCrc{"e", 8, deflateRaw("x"), 1, 0};
    EXPECT_EQ(readOnly(archiveOf({emptyBadCrc})).error(), Failure::damaged);
}

TEST(ZipReader, RefusesDamagedEntries) {
    // 512 bytes in total. Each variant below spoils one detail, so a wrongly accepted entry points
    // to the check that let it through.
    const QByteArray text = QByteArray("abcdefgh").repeated(64);
    Raw flippedCrc = Raw::stored("a", text);
    flippedCrc.crc ^= 1;
    Raw method12 = Raw::stored("a", text);
    method12.method = 12;
    Raw storedShort = Raw::stored("a", text);
    storedShort.size -= 1;
    Raw deflatedLonger = Raw::deflated("a", text);
    // The claim is now 513 while the stream ends after 512. The opposite case claims 511, and
    // there the surplus must be noticed instead of cut off.
    deflatedLonger.size += 1;
    Raw deflatedShorter = Raw::deflated("a", text);
    deflatedShorter.size -= 1;
    Raw truncated = Raw::deflated("a", text);
    truncated.packed.chop(3);
    // The first three bits are all ones, which selects a block type that deflate reserves as an
    // error.
    Raw garbage{"a", 8, QByteArray(40, '\xff'), 0, 40};
    struct Case {
        const char* name;
        Raw raw;
    } cases[] = {{"crc off by one bit", flippedCrc},
                 {"method 12", method12},
                 {"stored size differs", storedShort},
                 {"deflated too short", deflatedLonger},
                 {"deflated too long", deflatedShorter},
                 {"truncated stream", truncated},
                 {"not deflate", garbage}};
    for (const auto& c : cases) {
        QByteArray zip = archiveOf({c.raw});
        // Listing succeeds even for these entries, because content is checked only on reading.
        // Both ways of reading must then refuse it alike.
        auto entries = ZipFile::entries(zip);
        ASSERT_TRUE(entries.has_value()) << c.name;
        EXPECT_EQ(ZipFile::data(entries->front(), zip).error(), Failure::damaged) << c.name;
        EXPECT_EQ(extracted(entries->front(), zip).error(), Failure::damaged) << c.name;
    }
}

TEST(ZipReader, StreamsEntriesOfManyChunksOut) {
    QByteArray text;
    // The growing numbers keep the text from being one short pattern, so its deflated form stays
    // large as well.
    for (int i = 0; text.size() < 3'500'000; ++i) {
        text += QByteArray::number(i * 7919) + " 会议 ";
    }
    for (const Raw& raw : {Raw::stored("s", text), Raw::deflated("d", text)}) {
        const QByteArray zip = archiveOf({raw});
        const auto entry = ZipFile::entries(zip)->front();
        EXPECT_EQ(extracted(entry, zip), text) << raw.method;
        // One byte below the real size is enough to be refused, for stored and deflated entries
        // alike.
        EXPECT_EQ(extracted(entry, zip, text.size() - 1).error(), Failure::tooLarge) << raw.method;
    }
    // A bomb's claim is refused before a byte is read.
    Raw bomb = Raw::deflated("b", "x");
    bomb.size = 0xFFFFFFFF;
    const QByteArray zip = archiveOf({bomb});
    // The limit equals the claimed size, so the size check lets it pass and the refusal has to
    // come from the claim itself being impossible.
    EXPECT_EQ(extracted(ZipFile::entries(zip)->front(), zip, bomb.size).error(), Failure::damaged);
}

TEST(ZipReader, RefusesHugeClaimsBeforeAllocating) {
    // A few bytes that claim to inflate to 4 GB cannot be real deflate data.
    Raw bomb = Raw::deflated("a", "x");
    bomb.size = 0xFFFFFFFF;
    QByteArray zip = archiveOf({bomb});
    // The list is a temporary that is gone after this statement, so the entry is copied, not held
    // by reference.
    auto entry = ZipFile::entries(zip)->front();
    // The size needs more than a signed 32-bit number, where this value would turn into -1 and
    // slip under a limit.
    EXPECT_EQ(entry.size, 0xFFFFFFFFll);
    EXPECT_EQ(ZipFile::data(entry, zip, entry.size).error(), Failure::damaged);
    // The order of checks shows here: under the default limit the claim is simply too large, and
    // only with the limit raised to the claim is the entry called damaged.
    EXPECT_EQ(ZipFile::data(entry, zip).error(), Failure::tooLarge);

    // Deflate can shrink data by at most about 1032 to 1. Zeros come near that, so this guards
    // against a check on impossible claims that also refuses real data.
    const QByteArray zeros(200'000, '\0');
    QByteArray real = archiveOf({Raw::deflated("z", zeros)});
    auto zeroEntry = ZipFile::entries(real)->front();
    EXPECT_EQ(ZipFile::data(zeroEntry, real, 100'000).error(), Failure::tooLarge);
    EXPECT_EQ(ZipFile::data(zeroEntry, real), zeros);
}

TEST(ZipReader, RefusesOffsetsOutsideTheArchive) {
    QByteArray good = archiveOf({Raw::stored("name", "hello")});
    // Without a comment the end record is the last 22 bytes, and its field at 16 holds the offset
    // of the central directory.
    const qsizetype end = good.size() - 22;
    const qsizetype central = u32(good, end + 16);
    // Overwrites four bytes in a copy, so the length and the other offsets stay valid and good can
    // be used for the next case.
    auto patched = [&](qsizetype at, quint32 value) {
        QByteArray copy = good;
        QByteArray field;
        put32(field, value);
        copy.replace(at, 4, field);
        return copy;
    };
    struct Case {
        const char* name;
        QByteArray zip;
    } cases[] = {
        {"directory past the end", patched(end + 16, 0x7FFFFFFF)},
        {"not a central record", patched(end + 16, 0)},
        {"local header past the end", patched(central + 42, 0xFFFFFFF0)},
        {"not a local header", patched(central + 42, 4)},
        {"data past the end", patched(central + 20, 0xFFFFFFFF)},
        {"name past the end", patched(central + 28, 0xFFFF)},
        {"more entries than there are", patched(end + 8, 0x00050005)},
    };
    // In the central record, 20 is the packed size, 28 the name length and 42 the local header
    // offset. The last case sets two 16-bit counts at once, so both say five. entries() must
    // refuse these itself, before a caller gets an entry to read.
    for (const auto& c : cases) {
        EXPECT_EQ(ZipFile::entries(c.zip).error(), Failure::damaged) << c.name;
    }
    auto entry = ZipFile::entries(good)->front();
    // data() may not rely on entries() having checked the range: an entry changed afterwards, or
    // used with a shorter archive, could otherwise read past the end.
    entry.packedEnd = good.size() + 1;
    EXPECT_EQ(ZipFile::data(entry, good).error(), Failure::damaged);
}

TEST(ZipNames, OnlyRelativePathsInsideTheFolderAreSafe) {
    // An accepted path comes back unchanged. Dots are refused only as a whole part of the path, so
    // ..hidden and x..y pass, and a final slash is allowed for a folder.
    for (const char* safe :
         {"record.md", "transcripts/会议 转写.json", "a/b/", "..hidden", "x..y"}) {
        EXPECT_EQ(ZipFile::safeRelativePath(QString::fromUtf8(safe)), QString::fromUtf8(safe))
            << safe;
    }
    // Besides absolute paths and parts that are empty, . or .., this refuses colons, backslashes
    // and line breaks. On Windows a backslash separates folders and C: names a drive, so such
    // names could lead out of the target folder.
    for (const char* unsafe : {"", "/etc/passwd", "../x", "a/../../x", "a/./b", "a//b", "C:x",
                               "a\\..\\b", "a\nb", "./a", "/"}) {
        EXPECT_FALSE(ZipFile::safeRelativePath(QString::fromUtf8(unsafe))) << unsafe;
    }
}

} // namespace
} // namespace corvela
