/*
 * Checks how diagnostic payloads are saved and pruned, what the summary says, and what the
 * exported zip holds. Most tests fill the fixture's log folder with write(), call one operation of
 * Diagnostics and read the result back from disk. Two clocks are in play: names and dates come
 * from the fake clock, while file ages are set against the real one, because pruning compares
 * modification times. The last test replaces the fixture with a running Engine, whose settings,
 * records and models feed the same summary and export.
 */
#include "shell/Diagnostics.h"

#include "FakeClock.h"
#include "TempHome.h"
#include "TestHome.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "recognition/ModelStore.h"
#include "records/ZipFile.h"
#include "session/Engine.h"
#include "settings/AppLog.h"
#include "settings/DefaultSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// 2023-11-14 22:13:20 UTC.
const auto kStart = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

// The log folder, the clock and the Diagnostics under test, built anew for each test, so that a
// clock moved by one test starts at kStart again in the next.
class DiagnosticsTest : public ::testing::Test {
protected:
    // The models folder is the program's: a model one test puts there must not count for
    // the next.
    void TearDown() override { QDir(ModelStore::modelsFolder()).removeRecursively(); }

    // Creates parent folders too, so a name may hold a subfolder, as "older/notes.txt" does. A
    // failed ASSERT in here leaves only this helper; the calling test goes on.
    void write(const QString& name, const QByteArray& bytes, std::chrono::seconds age = 0s) {
        const QString path = logs + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Written out first, or closing the file would stamp it again.
        ASSERT_TRUE(file.flush());
        // An age of zero keeps the time the file system gave. Others count back from the real
        // clock, because a payload saved by the code under test is also stamped with real time and
        // must come out as the newest.
        if (age > 0s) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age.count()),
                                         QFileDevice::FileModificationTime));
        }
    }
    // Lists files and folders of the top level only, so a folder with a payload's name is counted
    // as well. A missing folder gives an empty list.
    QStringList names() const {
        return QDir(logs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The payload name that the fake clock's time gives, in this machine's time zone.
    QString stampedName(const QString& prefix) const {
        // Reads the clock at the moment of the call, so the clock must stand where it stood when
        // the payload was saved. The cast is there because Qt takes a time point in milliseconds.
        return prefix + QLatin1Char('-') +
               QDateTime::fromStdTimePoint(
                   std::chrono::time_point_cast<std::chrono::milliseconds>(clock->wall()))
                   .toLocalTime()
                   .toString(QStringLiteral("yyyyMMdd-HHmmss")) +
               QStringLiteral(".json");
    }
    // 21 older ".json" files, "old-00.json" the oldest.
    void writeOldPayloads() {
        // Ages run from 3600 seconds for i = 0 down to 2400 for i = 20, a minute apart, so the
        // order by age is never a tie.
        for (int i = 0; i < 21; ++i) {
            write(QStringLiteral("old-%1.json").arg(i, 2, 10, QLatin1Char('0')), "{}",
                  std::chrono::seconds(3600 - i * 60));
        }
    }

    // Only the path is made up here; the folder appears with the first write(), which lets a test
    // run without any log folder.
    const QString logs = test::freshFolder("logs") + QStringLiteral("/Pelnor/logs");
    std::shared_ptr<pelnor::test::FakeClock> clock =
        std::make_shared<pelnor::test::FakeClock>(kStart);
    // Declared after logs and clock because members are initialised in order of declaration and
    // this one takes both. It shares the clock, so advancing it moves the time Diagnostics sees.
    Diagnostics diagnostics{logs, clock};
};

// 21 old files and the new payload make 22, so the two oldest go. The log and "upper.JSON" are two
// hours old, older than every "old-" file, and would be the first to go if they were counted.
TEST_F(DiagnosticsTest, ASavedPayloadKeepsTheNewestTwentyJsonEntries) {
    writeOldPayloads();
    write(QStringLiteral("native.log"), "line\n", 7200s);
    write(QStringLiteral("upper.JSON"), "{}", 7200s);

    diagnostics.receiveDiagnosticPayloads({R"({"crash":1})"});

    const QStringList left = names();
    EXPECT_FALSE(left.contains(QStringLiteral("old-00.json")));
    EXPECT_FALSE(left.contains(QStringLiteral("old-01.json")));
    for (int i = 2; i < 21; ++i) {
        EXPECT_TRUE(left.contains(QStringLiteral("old-%1.json").arg(i, 2, 10, QLatin1Char('0'))));
    }
    // Only entries whose extension is exactly "json" take part.
    EXPECT_TRUE(left.contains(QStringLiteral("native.log")));
    EXPECT_TRUE(left.contains(QStringLiteral("upper.JSON")));
    QFile saved(logs + QLatin1Char('/') + stampedName(QStringLiteral("diagnostic")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), R"({"crash":1})");
    EXPECT_TRUE(test::loggedText().contains(" I [diag] 1 diagnostic payload(s) received\n"));
}

// A hang is filed under the same "diagnostic" prefix as a crash payload. The quotes in the
// location check that the text is escaped for JSON and not pasted in.
TEST_F(DiagnosticsTest, AStallOfTheMainThreadIsKeptAsAHangReport) {
    diagnostics.receiveHang(2.5, QStringLiteral("QEventLoop::exec \"quoted\""));
    QFile saved(logs + QLatin1Char('/') + stampedName(QStringLiteral("diagnostic")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), R"({"hang":{"seconds":2.5,"where":"QEventLoop::exec \"quoted\""}})");
}

// File names resolve to one second. Both payloads of the first call get the same name and the
// second wins; the call a second later makes another file, hence two names in all.
TEST_F(DiagnosticsTest, APayloadOfTheSameSecondReplacesTheEarlierOne) {
    diagnostics.receiveMetricPayloads({"{\"a\":1}", "{\"a\":2}"});
    clock->advance(1s);
    diagnostics.receiveMetricPayloads({"{\"a\":3}"});
    EXPECT_EQ(names().size(), 2);
    // Back to the first second, so that stampedName gives the first file's name again.
    clock->advance(-1s);
    QFile first(logs + QLatin1Char('/') + stampedName(QStringLiteral("metrics")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "{\"a\":2}");
}

// The blocking folder ends in ".json" and takes part in the pruning: 21 files and the folder make
// 22, and two are removed.
TEST_F(DiagnosticsTest, AFailedWriteIsLoggedAndThePruningStillRuns) {
    writeOldPayloads();
    // A folder where the payload file should go makes the write fail.
    const QString name = stampedName(QStringLiteral("diagnostic"));
    ASSERT_TRUE(QDir().mkpath(logs + QLatin1Char('/') + name));

    diagnostics.savePayload("{}", QStringLiteral("diagnostic"));

    EXPECT_TRUE(QFileInfo(logs + QLatin1Char('/') + name).isDir());
    const QStringList left = names();
    // The twenty are "old-02.json" to "old-20.json", which is nineteen, and the folder, which is
    // kept as the newest entry.
    EXPECT_EQ(left.size(), 20);
    EXPECT_FALSE(left.contains(QStringLiteral("old-00.json")));
    EXPECT_FALSE(left.contains(QStringLiteral("old-01.json")));
    EXPECT_TRUE(test::loggedText().contains(" W [diag] could not write " + name + ": "));
}

// Choices such as engine and language come from the settings, while the status, the record counts
// and the on-device reason come from Facts. Whether a model is installed is looked up on disk.
TEST_F(DiagnosticsTest, TheSummaryHasFourteenLinesFromTheSettingsAndTheController) {
    Settings settings(test::freshFolder("settings") + QStringLiteral("/Pelnor.json"));
    // Supplies the values that are not set below, such as the target language zh-Hans and the
    // notes and qa switches, which the summary shows as on.
    settings.registerDefaults(defaultSettings(QStringLiteral("zh-Hans")));
    settings.setValue(QStringLiteral("engine"), QStringLiteral("qwen"));
    settings.setValue(QStringLiteral("language"), QStringLiteral("en-US"));
    // Not a language the program offers as default: the summary is expected to print "en" for it.
    settings.setValue(QStringLiteral("defaultLanguage"), QStringLiteral("xx"));
    settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("glm"));
    settings.setValue(QStringLiteral("qwenModelSize"), QStringLiteral("1.7B"));
    settings.setValue(QStringLiteral("translateEnabled"), true);
    settings.setValue(QStringLiteral("notesInDefaultLanguage"), false);
    settings.setValue(QStringLiteral("calendarNaming"), true);
    // The efficient four-speaker model alone counts as an installed speaker model.
    const QString efficient =
        test::testHome() + QStringLiteral("/XDG_DATA_HOME/Pelnor/models/sortformer/v3/palettized/"
                                          "SortformerEfficient_v2.1.onnx");
    // The file only has to exist under this name; its four bytes are no real model. The summary
    // then says that a model is installed while both counts in the brackets stay false.
    QDir().mkpath(QFileInfo(efficient).absolutePath());
    QFile model(efficient);
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("onnx");
    model.close();

    const Diagnostics::Facts facts{.aiStatus = QStringLiteral("GLM · glm-4"),
                                   .aiAvailable = true,
                                   .kbInSyncFolder = false,
                                   .kbFiles = 12,
                                   .kbProjects = 3,
                                   .preciseAllowed = true,
                                   .onDeviceOk = false,
                                   .onDeviceReason = QStringLiteral("没有安装本机模型 / no "
                                                                    "on-device model installed")};
    // The text ends with a line feed, so the split yields an empty fifteenth element, which is
    // also the last entry of the expected list.
    const QStringList lines = diagnostics.summary(settings, facts).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 15); // fourteen lines, each ended by a line feed
    EXPECT_EQ(lines[0], QStringLiteral("Corvela ? (0.1.0)"));
    // The rest of this line depends on the machine, so only its start is compared. From the third
    // line on the text is fixed; the date there is in UTC, unlike the local time in file names.
    EXPECT_TRUE(lines[1].startsWith(QSysInfo::prettyProductName() + QStringLiteral(", ")))
        << lines[1].toStdString();
    const QStringList expected = {
        "date: 2023-11-14 22:13:20 +0000",
        "",
        "engine: qwen, language: en-US, target: zh-Hans, default: en (notes follow the meeting)",
        "translate: true via apple",
        "ai provider: glm, status: GLM · glm-4, available: true",
        "notes: true, qa: true, auto-answer: true, low power: false",
        "speaker id: false, model installed: true (8 speakers: false, 4 speakers: false)",
        "precise model size: 1.7B, installed: false",
        "audio source: mic, device: , hotkeys: true",
        "calendar naming: true, sync folder: false, kb in sync folder: false",
        "on-device model: 没有安装本机模型 / no on-device model installed",
        "records: 12 in 3 project(s)",
        "",
    };
    EXPECT_EQ(lines.mid(2), expected);
}

// Recordings are left out by extension whatever its case, as "rec.M4A" shows, while files in
// subfolders keep their relative path. All entries sit in one folder named like the archive
// without ".zip".
TEST_F(DiagnosticsTest, TheArchiveHoldsTheSummaryAndTheLogsButNoRecordings) {
    write(QStringLiteral("native.log"), "now\n");
    write(QStringLiteral("native.1.log"), "before\n");
    write(QStringLiteral("diagnostic-20231115-061320.json"), "{}");
    write(QStringLiteral("rec.M4A"), "audio");
    write(QStringLiteral("take.wav"), "audio");
    write(QStringLiteral("older/notes.txt"), "kept");

    const auto archive = diagnostics.exportArchive(QStringLiteral("Corvela ? (0.1.0)\n摘要\n"));
    ASSERT_TRUE(archive.has_value()) << archive.error().toStdString();
    // The clock is not moved in this test, so kStart gives the export's time. The name stops at
    // the minute.
    const QString name =
        QStringLiteral("Corvela diagnostics ") +
        QDateTime::fromStdTimePoint(std::chrono::time_point_cast<std::chrono::milliseconds>(kStart))
            .toLocalTime()
            .toString(QStringLiteral("yyyy-MM-dd HHmm"));
    EXPECT_EQ(QFileInfo(*archive).fileName(), name + QStringLiteral(".zip"));

    QFile file(*archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto entries = ZipFile::entries(bytes);
    ASSERT_TRUE(entries.has_value());
    QStringList entryNames;
    QByteArray summary;
    for (const ZipFile::Entry& entry : *entries) {
        entryNames.append(entry.name);
        if (entry.name == name + QStringLiteral("/summary.txt")) {
            summary = ZipFile::data(entry, bytes).value_or(QByteArray());
        }
    }
    // Sorted so that the check does not depend on the order in which the files were packed. The
    // expected list is in the same order: "native.1.log" comes before "native.log" because '1'
    // sorts before 'l'.
    entryNames.sort();
    const QStringList expected = {
        name + "/diagnostic-20231115-061320.json",
        name + "/native.1.log",
        name + "/native.log",
        name + "/older/notes.txt",
        name + "/summary.txt",
    };
    EXPECT_EQ(entryNames, expected);
    EXPECT_EQ(QString::fromUtf8(summary), QStringLiteral("Corvela ? (0.1.0)\n摘要\n"));
}

TEST_F(DiagnosticsTest, TheArchiveOfTheProgramsLogHoldsTheLinesLoggedJustBeforeIt) {
    // Many lines at once, so that the last of them still wait for the log's thread when the
    // export begins.
    const QString line = QStringLiteral("[diag] logged before the export ") +
                         QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(' ');
    for (int i = 0; i < 200; ++i) {
        appLog(QStringLiteral("I"), line + QString::number(i));
    }
    // A second Diagnostics on the folder that appLog writes to, in place of the fixture's own.
    Diagnostics program(test::programLogFolder(), clock);
    const auto archive = program.exportArchive(QStringLiteral("text\n"));
    ASSERT_TRUE(archive.has_value()) << archive.error().toStdString();

    QFile file(*archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto entries = ZipFile::entries(bytes);
    ASSERT_TRUE(entries.has_value());
    QByteArray logged;
    for (const ZipFile::Entry& entry : *entries) {
        // Both log files are searched, as the 200 lines may be spread over the two.
        if (entry.name.endsWith(QStringLiteral("/native.log")) ||
            entry.name.endsWith(QStringLiteral("/native.1.log"))) {
            logged += ZipFile::data(entry, bytes).value_or(QByteArray());
        }
    }
    EXPECT_TRUE(logged.contains((line + QStringLiteral("0\n")).toUtf8()));
    EXPECT_TRUE(logged.contains((line + QStringLiteral("199\n")).toUtf8()));
}

// The working copy of the logs and the summary goes once the export ends, packed or failed;
// the archive itself lives in a private folder of its own.
TEST_F(DiagnosticsTest, TheWorkingCopyIsGoneAfterTheExportPackedOrFailed) {
    // The temporary folder is moved to an empty place of its own, so that a "diag-*" entry found
    // there can only come from these exports.
    const QString temporary = test::freshFolder("diag-tmp");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.toUtf8());
    const struct {
        const char* name;
        bool packed;
    } cases[] = {{"packed", true}, {"failed", false}};
    // The loop checks with EXPECT and not ASSERT, so a failure still reaches the line after it
    // that puts TMPDIR back for later tests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous round, so that each round packs only what it writes itself.
        QDir(logs).removeRecursively();
        write(QStringLiteral("native.log"), "line\n");
        if (!c.packed) {
            // A folder where the summary goes.
            write(QStringLiteral("summary.txt/x"), "in the way");
        }
        const auto archive = diagnostics.exportArchive(QStringLiteral("text\n"));
        EXPECT_EQ(archive.has_value(), c.packed);
        EXPECT_TRUE(QDir(temporary).entryList({"diag-*"}, QDir::AllEntries).isEmpty())
            << QDir(temporary).entryList().join(u' ').toStdString();
        if (archive) {
            const QFileInfo folder(QFileInfo(*archive).absolutePath());
            // Qt reports the owner's rights twice, as owner and as current user. Together the
            // flags mean mode 0700: group and others get nothing.
            EXPECT_EQ(folder.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadUser | QFile::WriteUser |
                                                QFile::ExeUser);
        }
    }
    qputenv("TMPDIR", savedTemporary);
}

// Nothing is written first, so the log folder does not exist. That is no error for the export, and
// the zip holds the summary alone.
TEST_F(DiagnosticsTest, AnArchiveWithoutALogFolderStillHoldsTheSummary) {
    const auto archive = diagnostics.exportArchive(QStringLiteral("text\n"));
    ASSERT_TRUE(archive.has_value()) << archive.error().toStdString();
    QFile file(*archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto entries = ZipFile::entries(file.readAll());
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_TRUE(entries->front().name.endsWith(QStringLiteral("/summary.txt")));
}

} // namespace
} // namespace corvela

namespace corvela {
namespace {

// Without registered defaults the summary falls back on its own: engine apple, model size 0.6B,
// source mic, and switches off. The audio device reads "default" here, but is empty in the test
// that registers the defaults.
TEST_F(DiagnosticsTest, UnsetSettingsReadTheirDefaultsInTheSummary) {
    // Nothing registered and nothing stored, as before the controller's first start.
    Settings settings(test::freshFolder("settings") + QStringLiteral("/Pelnor.json"));
    // Empty Facts give an empty status, an empty on-device reason and zero records. The first four
    // lines do not depend on the settings and are left out of the comparison.
    const QStringList lines = diagnostics.summary(settings, {}).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 15);
    const QStringList expected = {
        "engine: apple, language: , target: , default: en (notes follow the meeting)",
        "translate: false via apple",
        "ai provider: apple, status: , available: false",
        "notes: false, qa: false, auto-answer: false, low power: false",
        "speaker id: false, model installed: false (8 speakers: false, 4 speakers: false)",
        "precise model size: 0.6B, installed: false",
        "audio source: mic, device: default, hotkeys: false",
        "calendar naming: false, sync folder: false, kb in sync folder: false",
        "on-device model: ",
        "records: 0 in 0 project(s)",
        "",
    };
    EXPECT_EQ(lines.mid(4), expected);
}

} // namespace
} // namespace corvela

namespace corvela {
namespace {

// The summary and the archive of a controller running in a temporary home: what it
// publishes and the machine's models, not figures handed in.
TEST(DiagnosticsOfTheController, TheSummaryReadsTheRunningController) {
    test::TempHome home;
    home.device.preciseAllowed = true;
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    Services services = home.services();
    services.settings->setValue("defaultLanguage", QStringLiteral("en"));
    services.settings->setValue("speakerId", true);
    // The settings are written before this, because the move hands the services over to the
    // engine.
    Engine engine(std::move(services));
    // createProject gives something that tests as false when it succeeds. The record written below
    // needs the Apollo folder that this call makes.
    ASSERT_FALSE(engine.knowledge().createProject("Apollo"));
    ASSERT_FALSE(engine.knowledge().createProject("Zeus"));
    const QString record = engine.knowledge().kbRoot() + QStringLiteral("/Apollo/plan.md");
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Plan\n\nLaunch in May.\n");
    file.close();
    // The record was written straight to disk, past the engine, so the index has to be rebuilt
    // first and the published figures refreshed from it afterwards. The file is closed before
    // that, so its text is on disk when it is read.
    engine.knowledge().kb()->reindex();
    engine.knowledge().refreshKnowledgeBase();
    // The eight-speaker model counts only where the precise model may run, as here.
    const QString nemotron = ModelStore::nemotronFolder();
    QDir().mkpath(nemotron + QStringLiteral("/monolithic/v2"));
    for (const QString& name : {QStringLiteral("/monolithic/v2/Nemotron3Diarizer_low.onnx"),
                                QStringLiteral("/learnable_sil_emb.bin")}) {
        QFile model(nemotron + name);
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("onnx");
    }
    // Stops here if the two files do not count as the model, so that a wrong path is not mistaken
    // for an error in the summary.
    ASSERT_TRUE(ModelStore::nemotronInstalled());

    Diagnostics diagnostics(home.path("state/Pelnor/logs"), home.clock);
    const QStringList lines = diagnostics.summary(engine).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 15);
    // The next check takes its expected text from the engine, and an empty status would make it
    // prove little.
    ASSERT_FALSE(engine.aiStatus().isEmpty());
    EXPECT_EQ(lines[6], QStringLiteral("ai provider: apple, status: ") + engine.aiStatus() +
                            QStringLiteral(", available: false"));
    EXPECT_EQ(lines[8], QStringLiteral("speaker id: true, model installed: true (8 speakers: "
                                       "true, 4 speakers: false)"));
    EXPECT_EQ(lines[11], QStringLiteral("calendar naming: false, sync folder: false, kb in sync "
                                        "folder: false"));
    EXPECT_EQ(lines[12],
              QStringLiteral("on-device model: 没有安装本机模型 / no on-device model installed"));
    // The project count is read from the engine and not fixed at two, as there may be more
    // projects than the two created here. The single record is plan.md.
    ASSERT_GE(engine.knowledge().kbProjects().size(), 2u);
    EXPECT_EQ(
        lines[13],
        QStringLiteral("records: 1 in %1 project(s)").arg(engine.knowledge().kbProjects().size()));

    // Builds the summary from the engine and packs it in one call. Unlike exportArchive it hands
    // back no error text: a failure gives nullopt and the reason goes to the log.
    const auto archive = diagnostics.exportFor(engine);
    ASSERT_TRUE(archive.has_value());
    EXPECT_TRUE(QFileInfo(*archive).fileName().endsWith(QStringLiteral(".zip")));

    // No temporary folder to build the archive in: the failure is logged and nothing given.
    ASSERT_TRUE(QDir(home.path("tmp")).removeRecursively());
    // A plain file under the folder's name keeps the export from simply creating the folder again.
    QFile blocker(home.path("tmp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(diagnostics.exportFor(engine), std::nullopt);
    EXPECT_TRUE(test::loggedText().contains(" W [diag] export failed: the folder "));
}

} // namespace
} // namespace corvela
