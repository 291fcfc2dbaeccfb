/*
 * Meetings are packed into a zip package and unpacked again, and packages assembled entry by entry
 * from Raw values are given to the same unpack to see what it returns or why it refuses. The
 * fixture holds one temporary folder per test; write puts input there, work makes a new output
 * folder in it, and unpackBytes joins the two. The first tests follow the good path from pack
 * through ZipFile::entries to unpack, and the later ones choose the record, feed in broken or
 * harmful archives and compare the Refusal reason. The last test needs no files and changes a
 * transcript's project in memory.
 */
#include "records/MeetingPackage.h"

#include "HandMadeZip.h"
#include "QtTestFiles.h"
#include "RecordsTestSupport.h"
#include "languages/L10n.h"
#include "records/TranscriptRecord.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using pelnor::test::readBytes;

namespace corvela {
namespace {

using namespace test;
using Reason = MeetingPackage::Refusal::Reason;

// The blanks and Chinese characters are deliberate: they run through the package's file name, its
// entry names and its manifest, so a step that mishandles UTF-8 shows up in the comparisons.
const QString kBase = QStringLiteral("2026-03-04 0930 周会 产品评审");

// The start is 2026-03-04 01:30 UTC, which is 09:30 at UTC+8, the time in kBase. Callers vary just
// the project, so a changed project can be told from a changed transcript.
QByteArray transcriptJson(const QString& project) {
    TranscriptRecord record;
    record.title = QStringLiteral("周会 产品评审");
    record.project = project;
    record.start = QDateTime::fromSecsSinceEpoch(1'772'587'800, QTimeZone::UTC);
    record.end = record.start.addSecs(3600);
    record.lines.push_back(
        {.t = 4, .speaker = QStringLiteral("王芳"), .text = QStringLiteral("开始")});
    return record.toJson();
}

// gtest builds a new fixture object for each test, so the folder and the counter start afresh and
// no test sees another's files.
class MeetingPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }

    // The QFile closes as it goes out of scope, which flushes the bytes before the caller opens
    // the returned path. Writing the same name again truncates the earlier file.
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // A fresh private folder for what unpack takes out.
    QString work() {
        // The counter is raised before use, so the first folder is work-1. A new folder per call
        // matters in the loops over cases: a check that nothing was taken out would fail on
        // leftovers from the case before.
        const QString path = dir.filePath(QStringLiteral("work-%1").arg(++works));
        QDir().mkpath(path);
        return path;
    }

    std::expected<MeetingPackage::Unpacked, MeetingPackage::Refusal>
    unpackBytes(const QByteArray& archive, const QString& folder) {
        // Each call overwrites the same in.corvela, so a test that needs two archives at once has
        // to write them itself. The input lies beside the work folder, not in it, and so doesn't
        // count as something unpacked.
        return MeetingPackage::unpack(write(QStringLiteral("in.corvela"), archive),
                                      MeetingPackage::companionSuffixes(), folder);
    }

    // Removed with its contents when the fixture is destroyed. It is also the parent of the work
    // folders, so an entry that climbs one level up lands here, where the tests look for it.
    QTemporaryDir dir;
    int works = 0;
};

TEST_F(MeetingPackageTest, APackageReadsBackAsItWasWrittenAndOpensInAStandardTool) {
    // Random bytes over 3 MiB stand in for a recording. The odd 17 keeps the length off any round
    // block size, so a copy made in chunks has to handle a short last one.
    QByteArray audio(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // fillRange counts 32-bit words, and the division rounds down so that it stays inside the
    // buffer: 3145745 bytes give 786436 words, or 3145744 bytes.
    generator.fillRange(reinterpret_cast<quint32*>(audio.data()), audio.size() / 4);
    const QString recording = write(QStringLiteral("rec.m4a"), audio);
    const QByteArray record = "# 周会 产品评审\n\n- 转写 / Transcript: transcripts/" +
                              (kBase + QStringLiteral(" 转写.md")).toUtf8() + "\n";
    const QByteArray transcript = "[00:04] 王芳: 开始\n";
    const QByteArray json = transcriptJson(QString());
    const auto package = MeetingPackage::pack(kBase,
                                              {{kBase + QStringLiteral(".md"), record},
                                               {kBase + QStringLiteral(" 转写.md"), transcript},
                                               {kBase + QStringLiteral(" 转写.json"), json}},
                                              recording, dir.filePath(QStringLiteral("share-1")),
                                              QDateTime::currentDateTime());
    ASSERT_TRUE(package.has_value()) << package.error().message().toStdString();
    // The test never creates share-1, so pack has to make the folder itself. The package takes its
    // name from the base, not from the recording or the first text.
    EXPECT_EQ(*package, dir.filePath(QStringLiteral("share-1/")) + kBase + ".corvela");

    const QByteArray bytes = readBytes(*package);
    const auto entries = ZipFile::entries(bytes);
    ASSERT_TRUE(entries.has_value());
    QStringList names;
    for (const auto& entry : *entries) {
        names << entry.name;
        // Method 0 is the zip format's plain storage: entries are written without compression.
        EXPECT_EQ(entry.method, 0) << entry.name.toStdString();
    }
    // The order is part of the check: the manifest first, then the texts as they were passed, then
    // the recording. The recording loses its own name, rec.m4a, for the base with the companion
    // ending.
    EXPECT_EQ(names, QStringList({"corvela.json", kBase + ".md", kBase + " 转写.md",
                                  kBase + " 转写.json", kBase + " 录音.m4a"}));
    // The manifest is compared byte for byte, so a change in key order or spacing fails here even
    // if the JSON means the same.
    EXPECT_EQ(ZipFile::data(entries->front(), bytes),
              QByteArray("{\"format\":1,\"record\":\"") + (kBase + ".md").toUtf8() + "\"}");

    const QString folder = work();
    const auto unpacked =
        MeetingPackage::unpack(*package, MeetingPackage::companionSuffixes(), folder);
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error().message().toStdString();
    EXPECT_EQ(unpacked->base, kBase);
    EXPECT_EQ(unpacked->text, QString::fromUtf8(record));
    // This has to stop the test on failure, because the loop below indexes companions by position.
    ASSERT_EQ(unpacked->companions.size(), 3u);
    const std::vector<std::pair<QString, QByteArray>> expected{
        {" 转写.md", transcript}, {" 转写.json", json}, {" 录音.m4a", audio}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(unpacked->companions[i].first, expected[i].first);
        // A companion comes back as its ending and a path to the extracted file, whereas the
        // record's text is returned in memory. The slash is added so that a sibling folder whose
        // name merely starts the same doesn't match.
        EXPECT_TRUE(unpacked->companions[i].second.startsWith(folder + u'/'));
        EXPECT_EQ(readBytes(unpacked->companions[i].second), expected[i].second) << i;
    }

    // A standard unzip tool checks every CRC and shows the names as written.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is part of the build root";
    QProcess check;
    check.start(python, {"-m", "zipfile", "-t", *package});
    // waitForFinished is false both when the tool doesn't start and when it runs past 60 seconds,
    // so the exit code below is read only after a real finish.
    ASSERT_TRUE(check.waitForFinished(60'000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    QProcess list;
    list.start(python, {"-m", "zipfile", "-l", *package});
    ASSERT_TRUE(list.waitForFinished(60'000));
    // Python's zipfile reads a name as cp437 unless the entry's UTF-8 flag is set, so the Chinese
    // ending appears intact only if pack sets that flag.
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput()).contains(kBase + " 录音.m4a"));
}

TEST_F(MeetingPackageTest, WithoutARecordingTheTextsEndThePackage) {
    const auto package =
        MeetingPackage::pack(QStringLiteral("a"), {{"a.md", "# A\n"}}, std::nullopt,
                             dir.filePath(QStringLiteral("p")), QDateTime::currentDateTime());
    ASSERT_TRUE(package.has_value());
    const QByteArray bytes = readBytes(*package);
    EXPECT_EQ(ZipFile::entries(bytes)->back().name, u"a.md");
    const auto unpacked =
        MeetingPackage::unpack(*package, MeetingPackage::companionSuffixes(), work());
    ASSERT_TRUE(unpacked.has_value());
    // The record isn't listed among its own companions; its content arrives in text alone.
    EXPECT_TRUE(unpacked->companions.empty());
    EXPECT_EQ(unpacked->text, u"# A\n");

    // Names that would leave the package's place are the caller's mistake and write nothing.
    const auto slipped =
        MeetingPackage::pack(QStringLiteral("a"), {{"../a.md", "x"}}, std::nullopt,
                             dir.filePath(QStringLiteral("q")), QDateTime::currentDateTime());
    EXPECT_FALSE(slipped.has_value());
    // Joined to the folder q, ../a.md resolves to a.md directly in the fixture's folder, so that
    // is the place to look for a stray file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.md"))));
}

// A manifest decides only if it parses, carries a format and names an entry that is there; format
// 2 is still followed. Otherwise the first document by name wins: from b.md, a 转写.md and a.md the
// choice is a.md, because a 转写.md has a companion's ending and is passed over. A folder in front
// of the names is dropped, so meeting/a.md has the base a.
TEST_F(MeetingPackageTest, TheRecordIsTheManifestsElseTheFirstDocumentByName) {
    auto manifest = [](const QByteArray& json) { return Raw::stored("corvela.json", json); };
    struct Case {
        const char* name;
        std::vector<Raw> entries;
        QString base;
        QStringList endings; // found
    } cases[] = {
        {"no manifest: name order, companion transcripts skipped",
         {Raw::stored("b.md", "b"), Raw::stored("a 转写.md", "t"), Raw::stored("a.md", "a")},
         "a",
         {" 转写.md"}},
        {"the manifest's record",
         {manifest(R"({"format":1,"record":"b.md"})"), Raw::stored("a.md", "a"),
          Raw::stored("b.md", "b"), Raw::stored("b 录音.m4a", "m4a")},
         "b",
         {" 录音.m4a"}},
        {"a manifest of format 2",
         {manifest(R"({"format":2,"record":"b.md"})"), Raw::stored("a.md", "a"),
          Raw::stored("b.md", "b")},
         "b",
         {}},
        {"the manifest names a missing entry",
         {manifest(R"({"format":1,"record":"c.md"})"), Raw::stored("b.md", "b")},
         "b",
         {}},
        {"a manifest without a format",
         {manifest(R"({"record":"b.md"})"), Raw::stored("a.md", "a"), Raw::stored("b.md", "b")},
         "a",
         {}},
        {"a manifest that is not JSON", {manifest("{"), Raw::stored("a.md", "a")}, "a", {}},
        {"files in a folder",
         {Raw::stored("meeting/", ""), Raw::deflated("meeting/a.md", "a"),
          Raw::deflated("meeting/a 转写.json", "{}")},
         "a",
         {" 转写.json"}},
    };
    for (const auto& c : cases) {
        const auto unpacked = unpackBytes(archiveOf(c.entries), work());
        ASSERT_TRUE(unpacked.has_value())
            << c.name << ": " << unpacked.error().message().toStdString();
        EXPECT_EQ(unpacked->base, c.base) << c.name;
        QStringList endings;
        for (const auto& [ending, path] : unpacked->companions) {
            endings << ending;
        }
        // Comparing the whole list also shows what is left out: when the manifest picks b.md, the
        // other document a.md is not handed back as a companion.
        EXPECT_EQ(endings, c.endings) << c.name;
    }
}

TEST_F(MeetingPackageTest, ARecordWithInvalidUtf8OpensWithReplacementCharacters) {
    // The byte 0xFF can't occur in UTF-8. It costs one replacement character and the text before
    // it survives, instead of the whole package being refused.
    const auto unpacked = unpackBytes(archiveOf({Raw::stored("a.md", "abc\xff")}), work());
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(unpacked->text, QStringLiteral("abc\uFFFD"));
}

// Packages made to do harm, or broken on the way: each is refused whole, with its reason, and
// nothing is written outside the folder the reader was given.
TEST_F(MeetingPackageTest, HostilePackagesAreRefusedBeforeAnythingIsTakenOut) {
    // Valid as it stands; the truncation cases below cut it at two places.
    const QByteArray good = archiveOf({Raw::stored("a.md", "# A"), Raw::stored("a 转写.md", "t")});
    // Alters the declared size and leaves the data alone. The entry is taken by value, so the
    // caller's stays as it was, and the sum is made in qint64 so that a delta of -1 works on an
    // unsigned size.
    auto lying = [](Raw raw, qint64 delta) {
        raw.size = quint32(qint64(raw.size) + delta);
        return raw;
    };
    // 13 bytes repeated 4000 times make 52000, so the two cases that use it declare 51999 and
    // 52001: one byte off in either direction must be noticed.
    const QByteArray text = QByteArray("一段转写 ").repeated(4000);
    Raw claimsHuge = Raw::deflated("a 录音.m4a", "x");
    // 16 below 2^32, and so not 0xFFFFFFFF, which the zip format reserves to point to a Zip64
    // size. The real content is one byte, so a refusal can rest only on the declared size.
    claimsHuge.size = 0xFFFFFFF0;
    Raw nearTheLimit = Raw::deflated("a 录音.m4a", "x");
    // Ten bytes under the limit for one entry, as bigJson is under the limit for a text. The case
    // that combines them is about their sum.
    nearTheLimit.size = quint32(ZipFile::defaultMaxEntrySize - 10);
    Raw bigJson = Raw::deflated("a 转写.json", "x");
    bigJson.size = quint32(MeetingPackage::maxTextSize - 10);
    Raw recordBomb = Raw::deflated("a.md", "x");
    // One byte over the limit, the smallest size that has to be refused.
    recordBomb.size = quint32(MeetingPackage::maxTextSize + 1);
    Raw badCrc = Raw::stored("a 录音.m4a", "audio");
    // Flipping one bit guarantees a mismatch while the size and the data stay right, so nothing
    // but the CRC check can catch it.
    badCrc.crc ^= 1;
    // Each case expects one exact reason. Folders are dropped before names are compared, so a.md
    // and x/a.md collide; so do an e followed by a combining accent and the single accented
    // letter, and a.md and A.MD. Cutting 30 bytes off the end removes the zip's end record, at
    // least 22 bytes long, without which a reader can't find the directory.
    struct Case {
        const char* name;
        QByteArray archive;
        Reason reason;
    } cases[] = {
        {"slip out of the folder",
         archiveOf({Raw::stored("a.md", "a"), Raw::stored("../a.md", "x")}), Reason::unsafeName},
        {"slip inside a folder name",
         archiveOf({Raw::stored("m/../../a 转写.md", "x"), Raw::stored("a.md", "a")}),
         Reason::unsafeName},
        {"absolute name", archiveOf({Raw::stored("/tmp/a.md", "a")}), Reason::unsafeName},
        {"backslashes", archiveOf({Raw::stored("..\\a.md", "a")}), Reason::unsafeName},
        {"drive letter", archiveOf({Raw::stored("C:a.md", "a")}), Reason::unsafeName},
        {"NUL in a name", archiveOf({Raw::stored(QByteArray("a\0b.md", 6), "a")}),
         Reason::unsafeName},
        {"a record named as hidden", archiveOf({Raw::stored(".md", "a")}), Reason::unsafeName},
        {"duplicate names", archiveOf({Raw::stored("a.md", "a"), Raw::stored("x/a.md", "b")}),
         Reason::duplicateName},
        {"names equal once composed",
         archiveOf({Raw::stored("Cafe\xCC\x81.md", "a"), Raw::stored("Caf\xC3\xA9.md", "b")}),
         Reason::duplicateName},
        {"names equal but for case",
         archiveOf({Raw::stored("a.md", "a"), Raw::stored("A.MD", "b")}), Reason::duplicateName},
        {"a record that claims more than a text may hold", archiveOf({recordBomb}),
         Reason::tooLarge},
        {"a recording that claims 4 GB", archiveOf({Raw::stored("a.md", "a"), claimsHuge}),
         Reason::tooLarge},
        {"together above the package's bound",
         archiveOf({Raw::stored("a.md", "a"), bigJson, nearTheLimit}), Reason::tooLarge},
        {"a transcript that inflates past its size",
         archiveOf({Raw::stored("a.md", "a"), lying(Raw::deflated("a 转写.md", text), -1)}),
         Reason::damaged},
        {"a transcript that inflates short of its size",
         archiveOf({Raw::stored("a.md", "a"), lying(Raw::deflated("a 转写.md", text), +1)}),
         Reason::damaged},
        {"a record whose stored size lies", archiveOf({lying(Raw::stored("a.md", "abc"), +2)}),
         Reason::damaged},
        {"a recording with a wrong CRC", archiveOf({Raw::stored("a.md", "a"), badCrc}),
         Reason::damaged},
        {"truncated", good.left(good.size() / 2), Reason::notAnArchive},
        {"the directory cut off", good.left(good.size() - 30), Reason::notAnArchive},
        {"not an archive", QByteArray("# just a note\n").repeated(10), Reason::notAnArchive},
        {"no record document", archiveOf({Raw::stored("notes.txt", "n")}), Reason::notAnArchive},
        {"the manifest names a text file",
         archiveOf({Raw::stored("corvela.json", R"({"format":1,"record":"notes.txt"})"),
                    Raw::stored("notes.txt", "n"), Raw::stored("a.md", "a")}),
         Reason::notAnArchive},
    };
    for (const auto& c : cases) {
        const QString folder = work();
        const auto unpacked = unpackBytes(c.archive, folder);
        ASSERT_FALSE(unpacked.has_value()) << c.name;
        EXPECT_EQ(unpacked.error().reason, c.reason) << c.name;
        // The message can quote a name taken from the archive, and it must stay on one line
        // whatever that name holds.
        EXPECT_FALSE(unpacked.error().message().contains(u'\n')) << c.name;
        // Names, declared sizes and the directory can be judged before extraction, so those
        // refusals must leave the folder empty. Damage shows only while an entry's data is being
        // read, when earlier files may already have been written, so the folder isn't checked
        // then.
        if (c.reason != Reason::damaged) {
            EXPECT_TRUE(QDir(folder).isEmpty()) << c.name;
        }
    }
    // These are the places where the ../a.md and /tmp/a.md entries would have landed.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.md"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/a.md")));

    const auto missing = MeetingPackage::unpack(dir.filePath(QStringLiteral("none.corvela")),
                                                MeetingPackage::companionSuffixes(), work());
    ASSERT_FALSE(missing.has_value());
    // A file that can't be opened has its own reason, distinct from one that opens but is no
    // archive, and its message names the file.
    EXPECT_EQ(missing.error().reason, Reason::unreadable);
    EXPECT_TRUE(missing.error().message().contains(QStringLiteral("none.corvela")));

    // Messages follow the chosen language, so it is set before their exact wording is compared.
    // The line break in the quoted name has to come out as U+FFFD.
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ((MeetingPackage::Refusal{Reason::unsafeName, QString::fromUtf8("a\nb")}.message()),
              QStringLiteral("The package holds an unsafe file name: a\uFFFDb"));
    EXPECT_EQ((MeetingPackage::Refusal{Reason::notAnArchive, {}}.message()),
              QStringLiteral("The file cannot be read"));
}

TEST(MeetingPackageTranscript, RetargetingSetsTheProjectAndPassesOtherBytesThrough) {
    const auto moved = TranscriptRecord::fromJson(MeetingPackage::retargetTranscript(
        transcriptJson(QStringLiteral("Team")), QStringLiteral("收件")));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->project, u"收件");
    EXPECT_EQ(moved->lines.size(), 1u);
    // The second input is valid JSON but no transcript, since its title is a number. Both must
    // come back byte for byte, so a file that can't be understood is carried along and not lost or
    // rewritten.
    for (const QByteArray& other : {QByteArray("not json"), QByteArray(R"({"title":1})")}) {
        EXPECT_EQ(MeetingPackage::retargetTranscript(other, QStringLiteral("收件")), other);
    }
}

} // namespace
} // namespace corvela
