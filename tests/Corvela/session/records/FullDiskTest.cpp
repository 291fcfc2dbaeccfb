// A meeting whose data folder is a small real file system that fills while it runs.
#include "session/Engine.h"

#include "audio/SessionRecorder.h"
#include "audio/SessionSnapshot.h"
#include "import/ImportedRecord.h"
#include "import/KeptImport.h"
#include "languages/L10n.h"
#include "records/TranscriptRecord.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "QtTestFiles.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using pelnor::test::waitUntil;
using test::SmallDisk;
using test::TempHome;

// 2 MiB is small enough to fill quickly, yet must hold what a test writes before the fill. The
// tightest case puts the cache here too: 320,000 samples of raw audio, which even at four bytes a
// sample come to 1,280,000 of the 2,097,152 bytes.
constexpr std::size_t kDiskBytes = 2 * 1024 * 1024;

// The texts of the lines of every record JSON in the project.
QStringList savedLines(const QString& project) {
    QStringList lines;
    // Sorting by name gives a fixed order across records, which the callers need because they
    // compare the result with an ordered list of lines.
    for (const QString& name :
         QDir(project + "/transcripts").entryList({"*.json"}, QDir::Files, QDir::Name)) {
        const auto record = TranscriptRecord::fromJson(
            pelnor::test::readText(project + "/transcripts/" + name).toUtf8());
        // A JSON that does not parse adds no lines, so a damaged record shows up as missing lines
        // in the caller's comparison. The conditional yields a temporary copy of the vector, which
        // the range-for keeps alive for the whole loop.
        for (const auto& line : record ? record->lines : std::vector<TranscriptRecord::Line>{}) {
            lines << line.text;
        }
    }
    return lines;
}

QStringList filesUnder(const QString& folder, const QStringList& patterns) {
    QStringList found;
    // Searches subfolders as well and gives full paths. The iterator promises no order, so use the
    // result for counts, emptiness or messages, not for comparing lists. A folder that does not
    // exist gives an empty list.
    for (QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        found << it.next();
    }
    return found;
}

// The crash copies, the running session's and those set aside, in the data folder and in the
// cache folder that takes them while the data folder is full.
QStringList snapshots(const TempHome& home) {
    QStringList found;
    for (const QString& folder : {home.path("data/Pelnor"), home.path("cache/Pelnor")}) {
        // The star matches both the running session's copy and one set aside with an ending such
        // as `.failed-` in its name. The data folder is listed before the cache, and neither is
        // searched in depth.
        for (const QString& name :
             QDir(folder).entryList({"session-in-progress*.json"}, QDir::Files)) {
            found << folder + u'/' + name;
        }
    }
    return found;
}

// A session of Weekly that keeps its recording, with 20 s of tone recorded.
void startWithTone(Engine& engine, const TempHome& home) {
    // Set before the session starts, so that the setting already holds when the first samples
    // arrive.
    engine.services().settings->setValue("keepRecording", true);
    // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    // One second at a time: 20 appends of 16,000 samples make 320,000. The stamps run from 1 to 20
    // s past the clock's present reading, and the clock itself is not moved here.
    const std::vector<float> tone(16'000, 0.2f);
    for (int second = 1; second <= 20; ++second) {
        engine.audio().recorder().append(tone, home.clock->wall() + second * 1s);
    }
}

// How the first engine goes away: `end` calls endSession, `logout` calls prepareToQuit, and
// `crash` calls neither, so the engine is destroyed with just the crash copy and the raw audio to
// recover from.
enum class Ending { end, logout, crash };

// Eight lines and 20 s of audio, all in the crash copy, then the disk fills and two more lines
// are said; `end`, a logout or a crash must not lose any of them, and saves them once.
TEST(FullDisk, AMeetingSavedOnAFullDiskIsKeptAndSavedOnceThereIsRoom) {
    for (const Ending ending : {Ending::end, Ending::logout, Ending::crash}) {
        SCOPED_TRACE(ending == Ending::end ? "end" : ending == Ending::logout ? "logout" : "crash");
        // Declared before the disk, which is mounted inside this folder: locals are destroyed in
        // reverse order, so the disk goes first. Each ending gets a fresh home and disk.
        TempHome home;
        SmallDisk disk(home.path("data"), kDiskBytes);
        if (!disk.mounted()) {
            // The skip returns from the whole test, so the remaining endings are not tried either.
            GTEST_SKIP() << "no file system of our own can be mounted here: "
                         << disk.error().toStdString();
        }
        // Made after the mount, so that the folder lies on the small disk and not hidden beneath
        // it.
        QDir().mkpath(home.path("data/Pelnor"));
        L10n::setLang("en");
        // The summary checked after the retry contains this date, so the clock is fixed before the
        // engine exists.
        home.clock->set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + 1h);
        // Shared by the engines of this round and held by the test as well, so that it can still
        // be released once they are gone.
        auto recognizers = std::make_shared<test::GatedRecognizers>();
        QStringList said;
        {
            Services services = home.services();
            services.recognizers = recognizers;
            Engine engine(std::move(services));
            ASSERT_NO_FATAL_FAILURE(startWithTone(engine, home));
            // Notes the text in `said` as it commits it, so `said` is the exact list, in order,
            // that the saved record must hold.
            const auto say = [&](const QString& line) {
                said << line;
                engine.captions().commitLine(line, std::nullopt, std::nullopt, 0, true,
                                             std::nullopt);
            };
            // Each poll moves the clock on 30 s, so that work waiting on it falls due, and then
            // reads the copy back. An older copy with fewer lines does not satisfy the equality,
            // so the wait goes on until the newest line is in.
            const auto copied = [&](std::size_t lines) {
                return waitUntil([&] {
                    home.clock->advance(30s);
                    const auto snapshot = SessionSnapshot::read();
                    return snapshot && snapshot->record.lines.size() == lines;
                });
            };
            for (int n = 1; n <= 8; ++n) {
                say(QString("Line %1 of the meeting").arg(n));
            }
            ASSERT_TRUE(copied(8));
            EXPECT_EQ(snapshots(home), QStringList{SessionSnapshot::filePath()});
            // Gets the recorded audio written out before the disk fills, so that what follows
            // tests the save and not audio still in a buffer.
            engine.audio().recorder().flush();
            ASSERT_GT(disk.fill(), 0u);
            say("Said on the full disk");
            say("Said on the full disk too");
            // The crash copy goes beside the raw audio meanwhile, and only there.
            ASSERT_TRUE(copied(10));
            // The list holds the fallback path alone, so the eight-line copy in the data folder is
            // gone. Left there, it could be taken at the next start in place of the ten-line one.
            EXPECT_EQ(snapshots(home), QStringList{SessionSnapshot::fallbackPath()});
            EXPECT_FALSE(
                home.logLines("[session] no room for the snapshot in the data folder").isEmpty());

            if (ending == Ending::logout) {
                // Nothing is awaited after this call: the checks below read the outcome at once,
                // so the save attempt must be over when it returns.
                engine.prepareToQuit();
            } else if (ending == Ending::end) {
                // Here the save runs as a task of its own, so the test waits for that task to stop
                // before it looks at the result. The title given here ends the document's name, "
                // Plan.md".
                engine.endSession(EndDraft{.title = "Plan",
                                           .start = engine.session().meetingStart(),
                                           .end = home.clock->wall(),
                                           .project = "Weekly"});
                ASSERT_TRUE(waitUntil([&] { return !engine.session().savingTask().running(); }));
            }
            // A crash makes no save attempt, so there is no failure to look for in that round.
            if (ending != Ending::crash) {
                // Reported as failed, for the true reason; nothing of the meeting is gone.
                ASSERT_TRUE(engine.records().lastSaveFailure());
                EXPECT_TRUE(engine.records().lastSaveFailure()->contains("No space left on device"))
                    << engine.records().lastSaveFailure()->toStdString();
                EXPECT_EQ(engine.session().lastEventSummaryText(),
                          "Saving failed, see the knowledge base page");
                EXPECT_FALSE(
                    home.logLines("[rec] recording not stored: No space left on device").isEmpty());
                // The cache and the data folder are on different file systems here, so a plain
                // rename between them fails with a cross-device error. If that reached the log it
                // would hide the real reason, the full disk.
                for (const auto& [level, line] : home.logged()) {
                    EXPECT_FALSE(line.contains("cross-device")) << line.toStdString();
                }
                // The cache has room in this test, so the encoding succeeds and the finished file
                // waits there. The next test covers the case where it cannot.
                EXPECT_EQ(filesUnder(home.path("cache/Pelnor"), {"session.m4a"}).size(), 1)
                    << "the recording stays until it is kept with its record";
                // The whole meeting, set aside in the cache: the data folder has no room.
                const QStringList kept = snapshots(home);
                // Must stop the round on failure, because `kept[0]` is read next.
                ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
                EXPECT_TRUE(
                    kept[0].startsWith(home.path("cache/Pelnor/") + "session-in-progress.failed-"))
                    << kept[0].toStdString();
                // Eight lines from before the fill and two from after it.
                EXPECT_EQ(SessionSnapshot::readFrom(kept[0])->record.lines.size(), 10u);
                EXPECT_EQ(engine.records().unsavedSessions(), 1);
            }
            if (ending == Ending::logout) {
                EXPECT_FALSE(
                    home.logLines("[app] a session could not be saved; the next launch").isEmpty());
            } else if (ending == Ending::end) {
                // Room again: the next try saves the whole meeting.
                disk.free();
                // Each poll moves the clock on by one retry interval, so a try that does not
                // succeed is followed by another until none is left unsaved or the wait runs out.
                ASSERT_TRUE(waitUntil([&] {
                    home.clock->advance(RecordsControl::kRetryInterval);
                    return engine.records().unsavedSessions() == 0;
                }));
                EXPECT_FALSE(engine.records().lastSaveFailure());
                const QString summary = engine.session().lastEventSummaryText();
                // Checks the date and the title but leaves open what stands between them in the
                // name.
                EXPECT_TRUE(summary.startsWith("Last session saved to Weekly: 2025-03-07 ") &&
                            summary.endsWith(" Plan.md"))
                    << summary.toStdString();
            }
        }
        const QString project = home.path("data/Pelnor/kb/Weekly");
        // The `end` round has already freed the disk and saved through the retry, so it skips the
        // restarts.
        if (ending != Ending::end) {
            // The next start, with room again, saves it; the one after finds nothing left.
            disk.free();
            // The first start must find and save the meeting. The second shows that the first
            // cleared up after itself: if a snapshot were still taken up, the meeting would be
            // saved twice.
            for (int start = 1; start <= 2; ++start) {
                Services services = home.services();
                services.recognizers = recognizers;
                Engine engine(std::move(services));
                engine.records().recoverInterruptedSession();
                if (start == 1) {
                    ASSERT_TRUE(engine.records().interruptedRecording());
                    // The recovery goes on after recoverInterruptedSession returns, so the files
                    // are read when this future is done, or after 60 s at the latest.
                    ASSERT_TRUE(engine.records().interruptedRecording()->wait_for(60s));
                    EXPECT_EQ(savedLines(project), said);
                } else {
                    EXPECT_FALSE(engine.records().interruptedRecording());
                }
            }
        }
        // From here on the three endings must look alike. A second record would repeat the ten
        // lines, so comparing whole lists catches doubled lines as well as lost ones.
        EXPECT_EQ(savedLines(project), said);
        EXPECT_EQ(filesUnder(project, {"*.m4a"}).size(), 1) << "the audio with its record";
        // The recording has to leave the cache when it joins its record; a copy left behind fails
        // here.
        EXPECT_TRUE(filesUnder(home.path("cache/Pelnor"), {"session.m4a"}).isEmpty());
        EXPECT_TRUE(snapshots(home).isEmpty()) << snapshots(home).join(' ').toStdString();
        // Done once this round's engines are gone and while its home still exists, so that held
        // recognizers and pending sleeps are settled before the next round begins.
        recognizers->releaseAll();
        home.runOutSleeps();
    }
}

// The cache on the same full disk, as in a home of one file system: the end cannot even encode
// the recording. The meeting waits with its raw audio and is saved whole once there is room.
TEST(FullDisk, ARecordingTheFullDiskKeptFromBeingEncodedIsSavedWithItsRecordOnceThereIsRoom) {
    TempHome home;
    SmallDisk disk(home.path("data"), kDiskBytes);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no file system of our own can be mounted here: "
                     << disk.error().toStdString();
    }
    const QString cache = home.path("data/cache");
    // Moves the cache onto the small disk. It has to be set before the engine is built, or the raw
    // audio would go to the roomy folder and the encoding would succeed.
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    QDir().mkpath(home.path("data/Pelnor"));
    QDir().mkpath(cache);
    L10n::setLang("en");
    home.clock->set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + 1h);
    auto recognizers = std::make_shared<test::GatedRecognizers>();
    const QString project = home.path("data/Pelnor/kb/Weekly");
    QStringList said;
    {
        Services services = home.services();
        services.recognizers = recognizers;
        Engine engine(std::move(services));
        ASSERT_NO_FATAL_FAILURE(startWithTone(engine, home));
        // Unlike the first test, this one does not wait for a crash copy before filling the disk,
        // so the lines need not be in a file yet when the meeting ends.
        for (int n = 1; n <= 8; ++n) {
            said << QString("Line %1 of the meeting").arg(n);
            engine.captions().commitLine(said.back(), std::nullopt, std::nullopt, 0, true,
                                         std::nullopt);
        }
        engine.audio().recorder().flush();
        ASSERT_GT(disk.fill(), 0u);
        engine.endSession(EndDraft{.title = "Plan",
                                   .start = engine.session().meetingStart(),
                                   .end = home.clock->wall(),
                                   .project = "Weekly"});
        ASSERT_TRUE(waitUntil([&] { return !engine.session().savingTask().running(); }));
        ASSERT_TRUE(engine.records().lastSaveFailure());
        EXPECT_TRUE(engine.records().lastSaveFailure()->contains("No space left on device"))
            << engine.records().lastSaveFailure()->toStdString();
        EXPECT_EQ(engine.records().unsavedSessions(), 1);
        // It is `session.pcm` that must remain, not `session.m4a`: with no encoded file, the raw
        // audio is the one source from which the retry can make the recording.
        EXPECT_EQ(filesUnder(cache + "/Pelnor", {"session.pcm"}).size(), 1)
            << "the raw audio stays until it is kept with its record";

        disk.free();
        // This retry has more to do than in the first test: it must encode the raw audio before it
        // can store the recording with the record.
        ASSERT_TRUE(waitUntil([&] {
            home.clock->advance(RecordsControl::kRetryInterval);
            return engine.records().unsavedSessions() == 0;
        }));
        EXPECT_FALSE(engine.records().lastSaveFailure());
    }
    EXPECT_EQ(savedLines(project), said);
    EXPECT_EQ(filesUnder(project, {"*.m4a"}).size(), 1) << "the audio with its record";
    // Both forms are looked for, since the retry makes an encoded file from the raw one and
    // neither may stay in the cache.
    EXPECT_TRUE(filesUnder(cache + "/Pelnor", {"session.pcm", "session.m4a"}).isEmpty())
        << filesUnder(cache + "/Pelnor", {"*"}).join(' ').toStdString();
    recognizers->releaseAll();
    home.runOutSleeps();
}

// Room for the record document but not for the recording: the save at a logout stops part-way.
// The next start finishes that record rather than adding a second one beside it.
TEST(FullDisk, ASaveCutOffPartWayIsFinishedAsOneRecordAtTheNextStart) {
    TempHome home;
    SmallDisk disk(home.path("data"), kDiskBytes);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no file system of our own can be mounted here: "
                     << disk.error().toStdString();
    }
    QDir().mkpath(home.path("data/Pelnor"));
    L10n::setLang("en");
    home.clock->set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + 1h);
    auto recognizers = std::make_shared<test::GatedRecognizers>();
    const QString project = home.path("data/Pelnor/kb/Weekly");
    QStringList said;
    // The document names the cut-off save left behind, compared with those found after the next
    // start.
    QStringList begun;
    {
        Services services = home.services();
        services.recognizers = recognizers;
        Engine engine(std::move(services));
        engine.services().settings->setValue("keepRecording", true);
        // Started by hand instead of through startWithTone, because a flat tone would encode to
        // far too little to overrun the space left.
        ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
        // Noise, which no encoder packs into a few kilobytes.
        std::vector<float> noise(16'000);
        // A fixed seed gives the same noise on each run. The multiplication wraps modulo 2^32, and
        // the top 24 bits, which a float holds exactly, are scaled to the range from -0.5 up to
        // but not including 0.5. The first seed becomes 1,015,568,748, shifted 3,967,065, so the
        // first sample is about -0.264.
        std::uint32_t seed = 1;
        for (float& sample : noise) {
            seed = seed * 1'664'525u + 1'013'904'223u;
            sample = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
        }
        for (int second = 1; second <= 60; ++second) {
            engine.audio().recorder().append(noise, home.clock->wall() + second * 1s);
        }
        for (int n = 1; n <= 8; ++n) {
            said << QString("Line %1 of the meeting").arg(n);
            engine.captions().commitLine(said.back(), std::nullopt, std::nullopt, 0, true,
                                         std::nullopt);
        }
        engine.audio().recorder().flush();
        ASSERT_GT(disk.fill(), 0u);
        // 96 KiB is 98,304 bytes: ample for a document of eight lines, while 60 s of audio would
        // have to fit in about 13,100 bits per second. A longer text or a shorter recording could
        // upset this balance.
        disk.leave(96 * 1024);
        engine.prepareToQuit();
        ASSERT_TRUE(engine.records().lastSaveFailure());
        // Looks at the project folder itself and not its subfolders, so Markdown files under
        // `transcripts` are not counted.
        begun = QDir(project).entryList({"*.md"}, QDir::Files);
        ASSERT_EQ(begun.size(), 1) << "the document is written before the recording fails";
        EXPECT_TRUE(filesUnder(project, {"*.m4a"}).isEmpty());
    }
    // Freed after the first engine is gone, so that it cannot finish the save by a retry; the next
    // start has to do it.
    disk.free();
    {
        Services services = home.services();
        services.recognizers = recognizers;
        Engine engine(std::move(services));
        engine.records().recoverInterruptedSession();
        ASSERT_TRUE(engine.records().interruptedRecording());
        ASSERT_TRUE(engine.records().interruptedRecording()->wait_for(60s));
    }
    const QStringList documents = QDir(project).entryList({"*.md"}, QDir::Files);
    // The same single name as before: a second record beside the first would add a name, and
    // finishing under another name would change it.
    EXPECT_EQ(documents, begun) << documents.join(", ").toStdString();
    EXPECT_EQ(savedLines(project), said) << savedLines(project).join(", ").toStdString();
    EXPECT_EQ(filesUnder(project, {"*.m4a"}).size(), 1);
    EXPECT_TRUE(snapshots(home).isEmpty()) << snapshots(home).join(' ').toStdString();
    recognizers->releaseAll();
    home.runOutSleeps();
}

// An import whose record finds the disk full is kept, and says so; once there is room it is
// saved under the name it chose, with every line, once: by the running program's retry or by
// the next start. Two imports of one title and minute kept together keep a record each.
TEST(FullDisk, AnImportSavedOnAFullDiskIsKeptAndSavedOnceThereIsRoom) {
    // The two rounds differ in who does the late save: the retry of the engine that took the
    // import, or a new engine after the first is gone.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "next start" : "retry");
        TempHome home;
        SmallDisk disk(home.path("data"), kDiskBytes);
        if (!disk.mounted()) {
            GTEST_SKIP() << "no file system of our own can be mounted here: "
                         << disk.error().toStdString();
        }
        const QString project = home.path("data/Pelnor/kb/Weekly");
        // The folders are made while there is still room, so that writing the record is what meets
        // the full disk.
        QDir().mkpath(project + "/transcripts");
        L10n::setLang("en");
        home.clock->set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + 1h);
        const QDateTime start(QDate(2025, 3, 7), QTime(9, 30), QTimeZone::UTC);
        ImportedRecord record{.project = "Weekly",
                              .title = "Launch plan",
                              .start = start,
                              .end = start.addSecs(600),
                              .source = "launch.m4a",
                              .lines = {},
                              .notes = "- ship on Friday\n",
                              .qa = ""};
        QStringList said;
        for (int n = 1; n <= 10; ++n) {
            said << QString("Imported line %1").arg(n);
            // The lines are stamped 5, 10 and so on up to 50 s, well inside the 600 s of the
            // record.
            record.lines.push_back({.t = 5.0 * n, .speaker = "S1", .text = said.back()});
        }
        // The retry round saves the same record twice, so that both want one name; the restart
        // round needs just one.
        const int imports = restart ? 1 : 2;
        {
            Engine engine(home.services());
            ASSERT_GT(disk.fill(), 0u);
            for (int n = 1; n <= imports; ++n) {
                const auto saved = engine.imports().saveImportedRecord(record);
                // An ASSERT, because `saved.error()` is read next and exists only on failure.
                ASSERT_FALSE(saved);
                EXPECT_TRUE(saved.error().kept);
                const QString status = saved.error().status.text();
                // Start and end are compared as fixed text, while the system's reason is looked
                // for anywhere in the text, so words around it do not matter.
                EXPECT_TRUE(status.startsWith("Saving the import failed: ") &&
                            status.contains("No space left on device") &&
                            status.endsWith("; it is kept and saved once there is room"))
                    << status.toStdString();
                EXPECT_EQ(engine.knowledge().kbStatusText(), status);
            }
            EXPECT_EQ(engine.imports().keptImports(), imports);
            const QStringList files = KeptImport::files();
            ASSERT_EQ(files.size(), imports);
            EXPECT_TRUE(files[0].startsWith(home.path("cache/Pelnor/import-kept-")))
                << "beside the raw audio, the data folder being full: " << files[0].toStdString();
            EXPECT_FALSE(home.logLines("[import] the import could not be saved").isEmpty());
            if (!restart) {
                disk.free();
                ASSERT_TRUE(waitUntil([&] {
                    home.clock->advance(RecordsControl::kRetryInterval);
                    return engine.imports().keptImports() == 0;
                }));
                EXPECT_TRUE(engine.knowledge().kbStatusText().startsWith(
                    "Imported and saved to Weekly: 2025-03-07 "));
                // One more interval after the success: if an import were still queued, this would
                // save it again and the counts below would be too high.
                home.clock->advance(RecordsControl::kRetryInterval);
                home.runOutSleeps();
            }
        }
        if (restart) {
            disk.free();
            // The second launch must find nothing to save. No wait stands between the call and the
            // check, so the saving has to be complete when saveImportsKeptBefore returns.
            for (int launch = 1; launch <= 2; ++launch) {
                Engine engine(home.services());
                engine.imports().saveImportsKeptBefore();
                EXPECT_EQ(engine.imports().keptImports(), 0);
            }
        }
        const QStringList documents = QDir(project).entryList({"*.md"}, QDir::Files);
        ASSERT_EQ(documents.size(), imports) << documents.join(", ").toStdString();
        for (const QString& document : documents) {
            // Looks for the title inside the name, not for an exact name, because two records of
            // one title and minute cannot both have the same one.
            EXPECT_TRUE(document.contains(" Launch plan")) << document.toStdString();
        }
        // The ten lines once per import: 20 in the retry round, 10 after a restart. If one record
        // had overwritten the other, 10 would be missing.
        QStringList expected;
        for (int n = 1; n <= imports; ++n) {
            expected += said;
        }
        EXPECT_EQ(savedLines(project), expected);
        EXPECT_TRUE(KeptImport::files().isEmpty());
        home.runOutSleeps();
    }
}

} // namespace
} // namespace corvela
