// Sharing a saved record as a meeting package and taking packages in, on the controller
// built whole in a temporary home with a real knowledge base.

#include "QtTestFiles.h"
#include "TempHome.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "records/MeetingPackage.h"
#include "records/TranscriptRecord.h"
#include "records/ZipFile.h"
#include "session/Engine.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

using pelnor::test::readBytes;

namespace corvela {
namespace {

using test::TempHome;

// The two differ by ".md" only and must change together: the record is written under kName and its
// companions under kBase plus a suffix. The refusal test also relies on the first six characters
// being ASCII.
const QString kName = QStringLiteral("2026-03-04 0930 周会 产品评审.md");
const QString kBase = QStringLiteral("2026-03-04 0930 周会 产品评审");

class SharingTest : public ::testing::Test {
protected:
    // The language is set to English because the tests compare whole status texts, such as
    // "Received ..., saved to Inbox", and not keys.
    void SetUp() override {
        engine = std::make_unique<Engine>(home.services());
        L10n::setLang(QStringLiteral("en"));
    }
    QString root() const { return engine->knowledge().kbRoot(); }
    void write(const QString& relative, const QByteArray& bytes) const {
        pelnor::test::writeBytes(root() + u'/' + relative, bytes);
    }
    QByteArray read(const QString& relative) const { return readBytes(root() + u'/' + relative); }
    void makeProject(const QString& name) const {
        // A falsy answer from createProject means success here. A failed ASSERT leaves only this
        // helper, so the calling test would still run on.
        ASSERT_FALSE(engine->knowledge().createProject(name));
        engine->knowledge().refreshKnowledgeBase();
    }
    // A record of "Team" with its companion transcript, JSON and recording.
    void writeRecord() const {
        // The project line and the transcript line both matter: packing must drop the first, and a
        // take-in under another name must rewrite the path in the second.
        write("Team/" + kName, "# 周会 产品评审\n\n- 项目 / Project: Team\n- 转写 / Transcript: "
                               "transcripts/" +
                                   (kBase + " 转写.md").toUtf8() + "\n\nnotes\n");
        write("Team/transcripts/" + kBase + " 转写.md", "- 项目 / Project: Team\n[00:04] 开始\n");
        TranscriptRecord record;
        record.title = QStringLiteral("周会 产品评审");
        record.project = QStringLiteral("Team");
        // The instant is 2026-03-04 01:30 UTC, which reads 09:30 at UTC+8, the time in kBase.
        record.start = QDateTime::fromSecsSinceEpoch(1'772'587'800, QTimeZone::UTC);
        record.end = record.start.addSecs(60);
        write("Team/transcripts/" + kBase + " 转写.json", record.toJson());
        // The recording is one repeated byte and no real audio; the test only compares the bytes
        // after the round trip.
        write("Team/transcripts/" + kBase + " 录音.m4a", QByteArray(300'000, 'm'));
    }
    // Every file under the knowledge-base root, with its bytes.
    std::map<QString, QByteArray> tree() const {
        // Keyed by path relative to the root, so comparing two trees finds added, removed, renamed
        // and changed files, hidden ones included. An empty folder does not show up.
        std::map<QString, QByteArray> files;
        QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[QDir(root()).relativeFilePath(path)] = readBytes(path);
        }
        return files;
    }
    // Runs the event loop until the coroutine ends, so the tests read as plain sequential code.
    // The value is the path of the package, the error a text.
    std::expected<QString, QString> pack(const QString& project, const QString& name) {
        return QCoro::waitFor(engine->packMeeting(
            pelnor::KbFile{.name = name.toStdString(), .project = project.toStdString()}));
    }
    // With `remove` set, the package file is deleted once it has been taken in; a refused one
    // stays where it is.
    std::optional<pelnor::KbFile> receive(const QString& package, bool remove = false) {
        return QCoro::waitFor(engine->openSharedMeeting(package, remove));
    }

    // Declared before the engine so that it is destroyed after it: the engine is built from the
    // services of this home.
    TempHome home;
    std::unique_ptr<Engine> engine;
};

TEST_F(SharingTest, ARecordTravelsWithItsCompanionsIntoAnotherProject) {
    writeRecord();
    makeProject("Inbox");
    const auto package = pack("Team", kName);
    ASSERT_TRUE(package.has_value()) << package.error().toStdString();
    EXPECT_TRUE(package->startsWith(home.path("tmp/share-")));
    EXPECT_TRUE(home.hasLogLine("[share] packed a meeting: 3 text file(s), recording included"));

    // What goes out names no project.
    const QByteArray bytes = readBytes(*package);
    const auto entries = ZipFile::entries(bytes);
    ASSERT_TRUE(entries.has_value());
    // Five entries are the manifest, the three text files of the log line (record, transcript,
    // JSON) and the recording.
    ASSERT_EQ(entries->size(), 5u);
    for (const auto& entry : *entries) {
        const QByteArray data = *ZipFile::data(entry, bytes);
        EXPECT_FALSE(data.contains("- 项目 / Project: ")) << entry.name.toStdString();
        if (entry.name.endsWith(u" 转写.json")) {
            const auto shared = TranscriptRecord::fromJson(data);
            ASSERT_TRUE(shared.has_value()) << shared.error().toStdString();
            EXPECT_EQ(shared->project, QString());
        }
    }

    // The package names no project, so the target set here decides where the meeting lands.
    engine->knowledge().setTargetProject("Inbox");
    const auto received = receive(*package);
    ASSERT_TRUE(received.has_value()) << engine->knowledge().kbStatusText().toStdString();
    EXPECT_EQ(received->project, "Inbox");
    EXPECT_EQ(QString::fromStdString(received->name), kName);
    EXPECT_EQ(engine->knowledge().kbStatusText(), "Received " + kBase + ", saved to Inbox");
    // Four files and not five: the manifest describes the package and is not saved with the
    // meeting.
    EXPECT_TRUE(home.hasLogLine("[share] received a meeting into Inbox: 4 file(s)"));
    EXPECT_EQ(read("Inbox/transcripts/" + kBase + " 录音.m4a"), QByteArray(300'000, 'm'));
    // The project line that packing removed is not put back into the transcript, while the JSON
    // below does get the name of the new project.
    EXPECT_EQ(read("Inbox/transcripts/" + kBase + " 转写.md"), "[00:04] 开始\n");
    const auto json = TranscriptRecord::fromJson(read("Inbox/transcripts/" + kBase + " 转写.json"));
    ASSERT_TRUE(json.has_value()) << json.error().toStdString();
    EXPECT_EQ(json->project, u"Inbox");
    EXPECT_TRUE(QFileInfo::exists(*package));

    // The same package again: the next free name, and its record points at its own transcript.
    const auto again = receive(*package, true);
    ASSERT_TRUE(again.has_value());
    const QString second = kBase + " (2)";
    // The name is taken by the first take-in, so " (2)" goes before ".md" and, for the companions,
    // before their suffix, which keeps the files matched by their common stem.
    EXPECT_EQ(QString::fromStdString(again->name), second + ".md");
    EXPECT_TRUE(QString::fromUtf8(read("Inbox/" + second + ".md"))
                    .contains("- 转写 / Transcript: transcripts/" + second + " 转写.md"));
    for (const QString& ending : MeetingPackage::companionSuffixes()) {
        EXPECT_TRUE(QFileInfo::exists(root() + "/Inbox/transcripts/" + second + ending))
            << ending.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(*package));
    // Nothing of the take-in stays in the temporary folder.
    EXPECT_TRUE(QDir(home.path("tmp")).entryList({"corvela-in-*"}, QDir::AllEntries).isEmpty());
}

TEST_F(SharingTest, ARecordWithoutCompanionsIsTheManifestAndItsText) {
    write("Team/2026-03-05 1000 Solo.md", "# Solo\n");
    const auto first = pack("Team", "2026-03-05 1000 Solo.md");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(home.hasLogLine("[share] packed a meeting: 1 text file(s), recording none"));
    const auto entries = ZipFile::entries(readBytes(*first));
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    // The manifest comes first and the record after it, so with no companions the record is the
    // last entry.
    EXPECT_EQ(entries->back().name, u"2026-03-05 1000 Solo.md");
    // The next share clears the place of the one before.
    const auto next = pack("Team", "2026-03-05 1000 Solo.md");
    ASSERT_TRUE(next.has_value());
    // A package path is good only until the next pack, which leaves a single share folder behind.
    EXPECT_FALSE(QFileInfo::exists(*first));
    EXPECT_EQ(QDir(home.path("tmp")).entryList({"share-*"}, QDir::Dirs).size(), 1);
}

TEST_F(SharingTest, ATranscriptThatCannotBeReadTravelsEmptyAndBadJsonStaysHome) {
    write("Team/2026-03-05 1000 Solo.md", "# Solo\n");
    // A folder where the transcript should be cannot be read as text.
    QDir().mkpath(root() + "/Team/transcripts/2026-03-05 1000 Solo 转写.md");
    QDir().mkpath(root() + "/Team/transcripts/2026-03-05 1000 Solo 转写.json");
    const auto package = pack("Team", "2026-03-05 1000 Solo.md");
    ASSERT_TRUE(package.has_value()) << package.error().toStdString();
    const QByteArray bytes = readBytes(*package);
    const auto entries = ZipFile::entries(bytes);
    ASSERT_TRUE(entries.has_value());
    // Manifest, record and an empty transcript: the unreadable JSON is left out, since empty bytes
    // would not parse as a record, while an empty transcript is still valid text.
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ(entries->back().name, u"2026-03-05 1000 Solo 转写.md");
    EXPECT_EQ(entries->back().size, 0);
}

TEST_F(SharingTest, ARefusedPackageLeavesTheKnowledgeBaseAsItWas) {
    writeRecord();
    const auto good = pack("Team", kName);
    ASSERT_TRUE(good.has_value());
    // The good package with one entry renamed to climb out of the project.
    QByteArray slip = readBytes(*good);
    const QByteArray audioName = (kBase + " 录音.m4a").toUtf8();
    // Six bytes, "2026-0", give way to the six of "../../", so the name keeps its length and the
    // offsets and sizes in the archive still hold. The refusal then comes from the name itself and
    // not from a broken archive.
    const QByteArray evil = QByteArray("../../").append(audioName.mid(6));
    ASSERT_EQ(slip.count(audioName), 2); // local header and directory
    slip.replace(audioName, evil);
    QFile::remove(*good);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString status;
    } cases[] = {
        {"a name that leaves the folder", slip,
         "The shared meeting could not be opened: The package holds an unsafe file name: " +
             QString::fromUtf8(evil)},
        {"not an archive", "plain text",
         "The shared meeting could not be opened: The file cannot be read"},
        {"cut short", slip.left(slip.size() / 2),
         "The shared meeting could not be opened: The file cannot be read"},
    };
    // Taken once before the loop, so a file left by one case would also fail the cases after it.
    const auto before = tree();
    for (const auto& c : cases) {
        const QString path = home.path("Downloads/in.corvela");
        QDir().mkpath(home.path("Downloads"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // Removal is asked for on purpose: a refusal must still leave the user's file in place, as
        // checked below.
        EXPECT_FALSE(receive(path, true).has_value()) << c.name;
        EXPECT_EQ(engine->knowledge().kbStatusText(), c.status) << c.name;
        EXPECT_EQ(tree(), before) << c.name;
        EXPECT_TRUE(QFileInfo::exists(path)) << c.name;
    }
    // One line for each of the three cases.
    EXPECT_EQ(home.logLines("[share] the file was not taken in: ").size(), 3);
}

} // namespace
} // namespace corvela
