/*
 * Runs whole sessions through the engine and checks the record each leaves behind: names, exact
 * file contents, status texts and crash copies. A fixture pins the time zone and the clock, so
 * stamps can be compared as plain text. The first tests write and finish records; later ones start
 * a new session while the last is still being saved, fill the disk, and recover snapshots that are
 * whole, damaged or duplicated. The last ones cover forgetting, leftover audio and the snapshot
 * loop, where the test moves the clock by hand and polls until the engine has caught up.
 */
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "audio/SessionRecorder.h"
#include "audio/SessionSnapshot.h"
#include "languages/L10n.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "recognition/TranscriptEvent.h"
#include "records/TranscriptRecord.h"
#include "session/live/Spoken.h"
#include "settings/Settings.h"
#include "speakers/diarizer/SpeakerDiarizer.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"

#include "GatedRecognizers.h"
#include "QtTestFiles.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>

using pelnor::test::readText;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;
using Time = std::chrono::system_clock::time_point;

// 2025-03-07 09:05:00 in the zone of the test, UTC+8.
const Time kStart = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + 1h + 5min;

// Local times in a fixed zone, the clock at the start of the meeting, English texts.
class RecordsTest : public ::testing::Test {
protected:
    // The zone is set through the process environment, so the old value is kept for the teardown.
    // POSIX zone strings count westwards, which makes "CST-8" eight hours ahead of UTC: 01:05 UTC
    // reads as 09:05. The C library takes the change over with tzset.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) {
            savedZone_ = zone;
        }
        setenv("TZ", "CST-8", 1);
        tzset();
        home.clock->set(kStart);
    }
    void TearDown() override {
        // Starts and stops still waiting end now, with the controller gone, and the loops it
        // cancelled take their last turn.
        recognizers->releaseAll();
        // The model may still be held by a test that ended early. It is released here, before the
        // fixture's members are destroyed.
        home.onDeviceModel->release(1'000);
        // A coroutine that is resumed may post its next step as a new event, so one pass is not
        // enough to let the cancelled loops end. The number of passes is bounded, so the teardown
        // cannot hang.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        // A variable that was not set before is removed again rather than set to an empty text,
        // which the C library would treat differently.
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Three lines: a named speaker with a translation, an unnamed one shown as S2, and a
    // line without a speaker.
    static void speak(Engine& engine) {
        // Committing a line returns its id, under which the times, speaker and translation are
        // then filed. The offsets come back in the golden files: 12 s after 09:05 is "09:05:12"
        // and "t": 12, and the start at 9 s is "s": 9. The other two lines have no start, so their
        // JSON has no "s".
        engine.captions().editCaptions([&](CaptionModel& captions) {
            const int first = captions.commit("We ship on Friday.");
            captions.times[first] = kStart + 12s;
            captions.starts[first] = kStart + 9s;
            captions.setSpeaker(first, 1);
            captions.speakerNames[1] = "Ana";
            captions.setTranslation(first, "Wir liefern am Freitag.");
            const int second = captions.commit("Budget: approved/final.");
            captions.times[second] = kStart + 75s;
            captions.setSpeaker(second, 7);
            // Speaker 7 has no name but the display number 2, so the record calls the speaker S2
            // and not S7.
            captions.displayNumbers[7] = 2;
            const int third = captions.commit("Thanks all.");
            captions.times[third] = kStart + 130s;
        });
    }

    // Services whose recognizers are gated, for a session that really starts.
    Services gated() {
        // A copy of the home's services with the recognizers exchanged. The fixture keeps its own
        // pointer to them, so the teardown can release starts that are still waiting.
        Services services = home.services();
        services.recognizers = recognizers;
        return services;
    }

    TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    // Empty when the variable was not set at all, which is not the same as set to an empty text.
    std::optional<std::string> savedZone_;
};

// The running session's crash copy, as the session writes it.
void writeOwnSnapshot(Engine& engine) {
    // The session counts as active just for the moment of the write. The flag is put back at once,
    // so what the test does next starts from the state it had before.
    engine.session().setEventActive(true);
    EXPECT_TRUE(engine.records().writeSessionSnapshot(true));
    engine.session().setEventActive(false);
    EXPECT_TRUE(QFile::exists(SessionSnapshot::filePath()));
}

// Blocks until the save is through. A draft saves the session under its details, while no draft at
// all discards it.
void finish(Engine& engine, std::optional<EndDraft> draft) {
    QCoro::waitFor(engine.records().finishSession(std::move(draft)));
}

TEST_F(RecordsTest, ASavedSessionGivesExactlyTheseFiles) {
    Engine engine(home.services());
    L10n::setLang("en");
    speak(engine);
    engine.notes().setNotesMarkdown("- Ship on Friday\n- Budget approved\n\n");
    // The model's answer is scripted in advance, which makes the questions part of the golden
    // document the same on every run.
    home.onDeviceModel->script({std::string("On Friday.")});
    const auto answered =
        QCoro::waitFor(awaitCore(engine.notes().questions()->ask("When do we ship?")));
    ASSERT_TRUE(answered);
    // The spaces around title and location are there to be trimmed. The heading keeps "Q1/Q2:
    // plan" as typed, whereas the file name swaps the slash and the colon for their full-width
    // forms, since a slash would otherwise make a folder.
    finish(engine, EndDraft{.title = "  Q1/Q2: plan ",
                            .start = kStart,
                            .end = kStart + 42min,
                            .location = " Room 4 ",
                            .project = "Weekly"});

    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QString stem = "2025-03-07 0905 Q1／Q2： plan";
    ASSERT_EQ(engine.knowledge().kbStatusWording(),
              Wording::of("本次会议已存入「Weekly」：" + stem + ".md / meeting saved"));
    // The whole listing is compared: nothing was recorded in this session, so there must be a
    // transcript and a JSON but no audio file.
    EXPECT_EQ(QDir(folder + "/transcripts").entryList(QDir::Files),
              QStringList({stem + " 转写.json", stem + " 转写.md"}));
    // The end follows from the draft, 09:05 plus 42 minutes. The number in the link under the
    // answer is the moment of the question in Unix seconds: 1741309500 is 01:05 UTC, the 09:05 at
    // which the clock stands.
    EXPECT_EQ(readText(folder + "/" + stem + ".md").toStdString(), R"golden(# Q1/Q2: plan

- 项目 / Project: Weekly
- 时间 / Time: 2025-03-07 09:05 – 2025-03-07 09:47
- 地点 / Location: Room 4
- 来源 / Source: Corvela 会议记录
- 转写 / Transcript: transcripts/2025-03-07 0905 Q1／Q2： plan 转写.md

## 笔记 / Notes

- Ship on Friday
- Budget approved

## 问答 / Q&A

### When do we ship?

On Friday.

（非知识库，常识回答 / general answer, not from the KB）

*[09:05:00](pelnor://t/1741309500)*
)golden");
    // The two spaces after each time are part of the expected text: in Markdown they force a line
    // break between the speaker and the words. An editor that strips trailing blanks would make
    // this comparison fail. A line without a speaker is headed "Speech".
    EXPECT_EQ(readText(folder + "/transcripts/" + stem + " 转写.md").toStdString(),
              R"golden(# Q1/Q2: plan · 转写 / Transcript

- 时间 / Time: 2025-03-07 09:05 – 09:47
- 项目 / Project: Weekly
- 地点 / Location: Room 4

**Ana** · 09:05:12  
We ship on Friday.
> Wir liefern am Freitag.

**S2** · 09:06:15  
Budget: approved/final.

**Speech** · 09:07:10  
Thanks all.

)golden");
    // Start and end are stored in UTC, so the 09:05 of the documents appears as 01:05. The keys
    // stand in alphabetical order because QJsonObject keeps them sorted. Missing values are left
    // out instead of being written as null, as the third line without a speaker shows.
    EXPECT_EQ(readText(folder + "/transcripts/" + stem + " 转写.json").toStdString(), R"golden({
    "end": "2025-03-07T01:47:00Z",
    "lines": [
        {
            "s": 9,
            "speaker": "Ana",
            "t": 12,
            "text": "We ship on Friday.",
            "translation": "Wir liefern am Freitag."
        },
        {
            "speaker": "S2",
            "t": 75,
            "text": "Budget: approved/final."
        },
        {
            "t": 130,
            "text": "Thanks all."
        }
    ],
    "location": "Room 4",
    "notes": "## 笔记 / Notes\n\n- Ship on Friday\n- Budget approved\n\n## 问答 / Q&A\n\n### When do we ship?\n\nOn Friday.\n\n（非知识库，常识回答 / general answer, not from the KB）\n\n*[09:05:00](pelnor://t/1741309500)*\n\n",
    "project": "Weekly",
    "start": "2025-03-07T01:05:00Z",
    "title": "Q1/Q2: plan"
}
)golden");
}

TEST_F(RecordsTest, TheFirstWriteFixesTheNameAndEveryCompanionFollowsItsStem) {
    Engine engine(home.services());
    L10n::setLang("en");
    speak(engine);
    RecordsControl& records = engine.records();
    const QString folder = engine.knowledge().kbRoot() + "/" + engine.knowledge().targetProject();
    // The test writes through the record control directly, so it makes the target project itself
    // before the first write.
    ASSERT_TRUE(
        engine.knowledge().kb()->create_project(engine.knowledge().targetProject().toStdString()));

    // Neither a title nor a location is given. The name then falls back to the stamp and the
    // default word, and the heading repeats the whole stem.
    const auto first = records.writeRecord("the transcript", std::nullopt, kStart, kStart + 5min,
                                           std::nullopt, std::nullopt);
    ASSERT_EQ(first, "2025-03-07 0905 会议.md") << engine.knowledge().kbStatusText().toStdString();
    const QString document = readText(folder + "/" + *first);
    EXPECT_TRUE(document.startsWith("# 2025-03-07 0905 会议\n\n")) << document.toStdString();
    EXPECT_FALSE(document.contains("地点 / Location")) << "no location, no line";
    EXPECT_TRUE(document.endsWith(
        "## 转写 / Transcript（原文，→ 为译文 / original, → translation）\n\nthe transcript\n"))
        << "without notes and answers the transcript is embedded";
    EXPECT_TRUE(QFile::exists(folder + "/transcripts/2025-03-07 0905 会议 转写.md"));
    EXPECT_TRUE(QFile::exists(folder + "/transcripts/2025-03-07 0905 会议 转写.json"));

    // The location is an empty text here and was absent before. The two are told apart: an absent
    // one drops the line, an empty one keeps it. The new title changes the heading but not the
    // file name.
    const auto second = records.writeRecord("the transcript", QString("Review README.md notes"),
                                            kStart, kStart + 9min, QString(""), std::nullopt);
    EXPECT_EQ(second, first) << "a later write of the session keeps its name";
    const QString rewritten = readText(folder + "/" + *first);
    EXPECT_TRUE(rewritten.startsWith("# Review README.md notes\n\n")) << rewritten.toStdString();
    EXPECT_TRUE(rewritten.contains("\n- 地点 / Location: \n")) << "an empty place is still a line";
    // The folder holds one document after two writes, so the retitled write replaced the file and
    // did not add a second one.
    EXPECT_EQ(QDir(folder).entryList({"*.md"}, QDir::Files), QStringList{*first});

    // A second control on the same parts of the engine has no meeting file yet. Its first write
    // chooses a name of its own, while the engine's control would go on with the name it has.
    RecordsControl fresh(engine.services(),
                         {engine.audio(), engine.captions(), engine.notes(), engine.knowledge(),
                          engine.session(), engine.voices(), engine.projectVocabulary()});
    const auto titled = fresh.writeRecord("t", QString("Review README.md notes"), kStart,
                                          kStart + 1min, std::nullopt, std::nullopt);
    ASSERT_EQ(titled, "2025-03-07 0905 Review README.md notes.md");
    EXPECT_TRUE(
        QFile::exists(folder + "/transcripts/2025-03-07 0905 Review README.md notes 转写.json"))
        << "only the final .md gives way to the companion's ending";
}

// The running title comes from elsewhere; here it is what the test says.
struct Titles {
    // Handed out one per request in this order. A request past the end gets no title, the same as
    // an entry that is empty.
    std::vector<std::optional<QString>> refreshed;
    std::optional<QString> running;
    // Counts the requests for a fresh title, so a test can tell whether a save asked for one.
    int asked = 0;
};

void useTitles(Engine& engine, std::shared_ptr<Titles> titles,
               std::function<QCoro::Task<>(double)> waitForTranslations = {}) {
    // The lambdas hold the shared pointer by value, so the titles stay alive as long as the engine
    // has the links, even when the test kept no pointer of its own.
    engine.records().setLinks(
        {.refreshRunningTitle = [titles]() -> QCoro::Task<std::optional<QString>> {
             // Takes the current count as the index and raises it in the same step: the first
             // request reads entry 0 and leaves the count at 1.
             const std::size_t turn = static_cast<std::size_t>(titles->asked++);
             co_return turn < titles->refreshed.size() ? titles->refreshed[turn] : std::nullopt;
         },
         .runningTitle = [titles] { return titles->running; },
         .waitForTranslations = std::move(waitForTranslations)});
}

TEST_F(RecordsTest, TheRunningSessionIsWrittenUnderItsFreshTitleAndKeepsItsName) {
    Engine engine(home.services());
    L10n::setLang("en");
    engine.session().resetSession(); // the session starts now, at 09:05
    speak(engine);
    engine.records().setEventLocation("Room 4");
    auto titles = std::make_shared<Titles>(
        Titles{.refreshed = {QString("Budget review"), std::nullopt}, .running = "Older title"});
    useTitles(engine, titles);
    // Moves the clock from 09:05 to 09:15. The write is given no end time, so the end in the
    // document has to come from the clock.
    home.clock->advance(10min);
    ASSERT_TRUE(engine.knowledge().kb()->create_project("Weekly"));
    engine.services().settings->setValue("kbTargetProject", "Weekly");

    // The first write asks for a fresh title and gets "Budget review". That title wins over the
    // running one and goes into both the file name and the heading.
    const auto name = QCoro::waitFor(engine.writeSessionRecord("the transcript", true));
    ASSERT_EQ(name, "2025-03-07 0905 Budget review.md");
    const QString path = engine.knowledge().kbRoot() + "/Weekly/" + *name;
    EXPECT_TRUE(readText(path).startsWith("# Budget review\n\n- 项目 / Project: Weekly\n"
                                          "- 时间 / Time: 2025-03-07 09:05 – 2025-03-07 09:15\n"
                                          "- 地点 / Location: Room 4\n"))
        << readText(path).toStdString();
    EXPECT_TRUE(engine.eventActive() == false && !engine.session().lastEventSummary())
        << "nothing of an ending";

    // No fresh title: the running one; the file keeps the name of the first write.
    EXPECT_EQ(QCoro::waitFor(engine.writeSessionRecord("the transcript", true)), name);
    EXPECT_TRUE(readText(path).startsWith("# Older title\n"));
    // With refreshing switched off, the running title is passed over too: the heading becomes the
    // stem of the file, date and time included.
    EXPECT_EQ(QCoro::waitFor(engine.writeSessionRecord("the transcript", false)), name);
    EXPECT_EQ(titles->asked, 2) << "without refreshing, no title is asked for";
    EXPECT_TRUE(readText(path).startsWith("# 2025-03-07 0905 Budget review\n"));
}

TEST_F(RecordsTest, TheLiveTranscriptIsSavedFromEightSpokenLinesDirectlyOrInTheBackground) {
    Engine engine(home.services());
    L10n::setLang("en");
    engine.session().resetSession();
    auto titles = std::make_shared<Titles>(Titles{.refreshed = {QString("Budget review")}});
    useTitles(engine, titles);
    ASSERT_TRUE(engine.knowledge().kb()->create_project("Weekly"));
    engine.services().settings->setValue("kbTargetProject", "Weekly");
    // Every %1 in the pattern is replaced, so the number of a line lands in its time, its words
    // and its translation. The blank lines and the spaces at the end are there to be ignored by
    // the count.
    auto transcript = [](int spoken) {
        QString text = "\n\n";
        for (int line = 1; line <= spoken; ++line) {
            text += QString("[09:0%1] Ana: line %1\n  → Zeile %1\n\n").arg(line);
        }
        return text + "  \n";
    };
    const QString folder = engine.knowledge().kbRoot() + "/Weekly";

    // Translations and blank lines do not count.
    for (const bool background : {false, true}) {
        // Seven spoken lines bring seven translations and more blank lines with them. A count of
        // plain text lines would be well over eight, so the refusal shows that only spoken ones
        // matter.
        EXPECT_EQ(engine.saveMeeting(transcript(7), background), std::nullopt);
    }
    EXPECT_FALSE(engine.records().backgroundSave());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // In the background: the record as it stands (none yet), then the record under the
    // running title asked for first.
    EXPECT_EQ(engine.saveMeeting(transcript(8), true), std::nullopt);
    ASSERT_TRUE(engine.records().backgroundSave());
    // The save goes on after the call has returned. Its file and its title request can be checked
    // only once the task has stopped running.
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !engine.records().backgroundSave().running(); }));
    const QString name = "2025-03-07 0905 Budget review.md";
    EXPECT_EQ(engine.records().meetingFile(), name);
    EXPECT_EQ(titles->asked, 1);
    const QString document = readText(folder + "/" + name);
    EXPECT_TRUE(document.startsWith("# Budget review\n")) << document.toStdString();
    EXPECT_TRUE(document.contains("[09:01] Ana: line 1\n  → Zeile 1")) << document.toStdString();

    // Directly: the same record written again at once, no title asked for.
    EXPECT_EQ(engine.saveMeeting(transcript(9), true), name);
    // Waits for the second background save before the direct one below. Otherwise its title
    // request might come after the count is read, and two writes to the same file would overlap.
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !engine.records().backgroundSave().running(); }));
    EXPECT_EQ(engine.saveMeeting(transcript(10), false), name);
    // Two background saves make two requests. The direct save with ten lines adds none, yet its
    // text is in the file.
    EXPECT_EQ(titles->asked, 2);
    EXPECT_TRUE(readText(folder + "/" + name).contains("line 10"));
}

TEST_F(RecordsTest, SaveNowKeepsTheFinalNotesInTheRecordThenStartsTheNotesAfresh) {
    Engine engine(home.services());
    L10n::setLang("en");
    engine.session().resetSession();
    speak(engine);
    // The notes take their lines separately from the captions. Without these lines they would have
    // nothing new to turn into final notes when the record is saved.
    for (const char* line : {"We ship on Friday.", "Budget: approved/final.", "Thanks all."}) {
        engine.notes().notes()->add_line(line);
    }
    home.onDeviceModel->script({std::string("- Shipping on Friday, budget approved")});
    useTitles(engine, std::make_shared<Titles>());
    QCoro::waitFor(engine.saveRecordNow("the transcript"));

    const QString document =
        readText(engine.knowledge().kbRoot() + "/" + engine.knowledge().targetProject() +
                 "/2025-03-07 0905 会议.md");
    EXPECT_TRUE(document.contains("## 笔记 / Notes\n\n")) << document.toStdString();
    EXPECT_TRUE(document.contains("Shipping on Friday, budget approved")) << document.toStdString();
    EXPECT_FALSE(engine.notesMarkdown().contains("Shipping")) << "the notes start afresh";
    // The engine's text has to match what the notes object holds after the restart, so neither
    // side keeps the old notes.
    EXPECT_EQ(engine.notesMarkdown(), QString::fromStdString(engine.notes().notes()->markdown()));
}

TEST_F(RecordsTest, TheFinishWaitsForTranslationsAndTakesTheRunningTitleForABlankOne) {
    Engine engine(home.services());
    L10n::setLang("en");
    speak(engine);
    double limit = 0;
    bool savedBefore = false;
    const QString copies = home.path("data/Pelnor/transcripts");
    // The callback refers to local variables. That holds because the finish below blocks until the
    // save is over, so they still exist when it is called.
    useTitles(engine, std::make_shared<Titles>(Titles{.running = " Budget review "}),
              [&](double seconds) -> QCoro::Task<> {
                  limit = seconds;
                  // Looks for the folder of transcript copies at the moment the wait is asked for.
                  // Had anything been written before that, the folder would exist already.
                  savedBefore = QDir(copies).exists();
                  co_return;
              });
    finish(engine,
           EndDraft{.title = "  ", .start = kStart, .end = kStart + 5min, .project = "Weekly"});
    EXPECT_EQ(limit, 6);
    EXPECT_FALSE(savedBefore) << "the translations come before anything is written";
    // The draft's title is only spaces, so the running title steps in, and it is trimmed as well:
    // " Budget review " gives a name without double spaces.
    EXPECT_TRUE(
        QFile::exists(engine.knowledge().kbRoot() + "/Weekly/2025-03-07 0905 Budget review.md"))
        << engine.knowledge().kbStatusText().toStdString();
}

// The next session may start while the last one's recording is still being encoded: the
// record holds the session that ended, and the running one keeps its lines and its name.
TEST_F(RecordsTest, ASessionStartedDuringTheSaveKeepsItsOwnStateAndTheRecordItsOwn) {
    Engine engine(home.services());
    L10n::setLang("en");
    engine.services().settings->setValue("keepRecording", true);
    engine.session().resetSession(); // the session starts at 09:05
    SessionRecorder& recorder = engine.audio().recorder();
    recorder.start(kStart);
    // One second of sound at 16,000 samples a second. It is a square wave: 40 samples up and 40
    // down make a period of 80, which is 200 Hz.
    std::vector<float> second(16'000);
    for (std::size_t i = 0; i < second.size(); ++i) {
        second[i] = 0.2f * static_cast<float>((i % 80) < 40 ? 1 : -1);
    }
    // Two minutes of audio, stamped from one second to 120 seconds after the start, so the
    // recording covers the same span as the draft below. The length also keeps the encoder at work
    // while the next session begins.
    for (int i = 1; i <= 120; ++i) {
        recorder.append(second, kStart + std::chrono::seconds(i));
    }
    speak(engine);
    // The save is started but not awaited. It runs up to the encoding of the audio and leaves the
    // test free to begin the next session in between.
    auto saving = engine.records().finishSession(
        EndDraft{.title = "Plan", .start = kStart, .end = kStart + 2min, .project = "Weekly"});
    ASSERT_FALSE(saving.isReady()) << "the recording is being encoded";
    home.clock->advance(10min);
    // From here the engine's captions belong to the new session. The save must already have taken
    // its own copy of the old lines, or "We ship on Friday." would be missing from the document.
    engine.session().resetSession();
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("The next meeting"); });
    QCoro::waitFor(std::move(saving));

    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QString document = readText(folder + "/2025-03-07 0905 Plan.md");
    EXPECT_TRUE(document.contains("We ship on Friday.")) << document.toStdString();
    EXPECT_FALSE(document.contains("The next meeting"));
    EXPECT_TRUE(QFile::exists(folder + "/transcripts/2025-03-07 0905 Plan 录音.m4a"));
    // Exactly one line: finishing the old save must not clear the captions of the new session, nor
    // bring the old lines back.
    EXPECT_EQ(engine.captions().captions().archive.size(), 1u) << "the running session's line";
    EXPECT_FALSE(engine.records().meetingFile()) << "the running session names its own record";
    EXPECT_FALSE(engine.records().postTask());
    EXPECT_FALSE(engine.records().finalizingRecord());
    // The summary is still about the session that ended, although another has begun since.
    EXPECT_EQ(engine.session().lastEventSummaryText(),
              "Last session saved to Weekly: 2025-03-07 0905 Plan.md");
}

// Back-to-back meetings: the next session starts while the last one's final notes are still
// being written; its saves go to a record of its own.
TEST_F(RecordsTest, ASessionStartedBeforeTheLastOnesFinalNotesWritesARecordOfItsOwn) {
    Engine engine(gated());
    L10n::setLang("en");
    speak(engine);
    engine.notes().notes()->add_line("We ship on Friday.");
    engine.records().setEventLocation("Room 4");
    // The model holds back its answers until it is released, which keeps the final notes pending
    // for as long as the test needs.
    home.onDeviceModel->hold(); // the final notes wait for the model
    finish(engine, EndDraft{.title = "Plan",
                            .start = kStart,
                            .end = kStart + 5min,
                            .location = "Room 4",
                            .project = "Weekly"});
    // The finish returned with the record stored and the notes still to come, so they run as a
    // separate task after the save.
    ASSERT_TRUE(engine.records().postTask().running()) << "the final notes are still coming";
    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QString plan = folder + "/2025-03-07 0905 Plan.md";
    // The text as it stands before the next session. The same text is expected at the end, which
    // shows that nothing of the new session went into the old record.
    const QString saved = readText(plan);
    ASSERT_TRUE(saved.contains("We ship on Friday.")) << saved.toStdString();

    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    // The start clears both the meeting file and the location. Left in place, the next write would
    // go into the old record and claim "Room 4".
    EXPECT_FALSE(engine.records().meetingFile());
    EXPECT_FALSE(engine.records().eventLocation());
    engine.captions().editCaptions([](CaptionModel& model) { model.commit("The next meeting"); });
    const auto next = engine.records().writeRecord("The next meeting", std::nullopt, kStart,
                                                   kStart + 1min, std::nullopt, std::nullopt);
    home.onDeviceModel->release(100);
    ASSERT_TRUE(next);
    // The start minute is the same as that of "Plan", but without a title the default word is
    // used, so the names differ without a number.
    EXPECT_EQ(*next, "2025-03-07 0905 会议.md");
    EXPECT_EQ(readText(plan), saved) << "the last meeting's record is its own";
    EXPECT_TRUE(QFile::exists(folder + "/transcripts/2025-03-07 0905 Plan 转写.json"));
}

// Two sessions of the same minute and title: the second takes the next free name, also while
// the first is still being saved.
TEST_F(RecordsTest, SessionsOfOneMinuteAndTitleKeepRecordsOfTheirOwn) {
    Engine engine(home.services());
    L10n::setLang("en");
    ASSERT_TRUE(engine.knowledge().kb()->create_project("Weekly"));
    engine.services().settings->setValue("kbTargetProject", "Weekly");
    RecordsControl& records = engine.records();
    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const auto write = [&](const QString& text) {
        return records.writeRecord(text, QString("Plan"), kStart, kStart + 1min, std::nullopt,
                                   std::nullopt);
    };
    ASSERT_EQ(write("first"), "2025-03-07 0905 Plan.md");
    // Clearing the meeting file stands in for the start of another session. Without it the second
    // write would count as a rewrite of the first record.
    records.setMeetingFile(std::nullopt); // the next session
    ASSERT_EQ(write("second"), "2025-03-07 0905 Plan (2).md");
    EXPECT_TRUE(readText(folder + "/2025-03-07 0905 Plan.md").contains("first"));
    EXPECT_TRUE(readText(folder + "/2025-03-07 0905 Plan (2).md").contains("second"));
    EXPECT_TRUE(QFile::exists(folder + "/transcripts/2025-03-07 0905 Plan (2) 转写.json"));

    // The third session ends and its recording is encoded; a fourth writes meanwhile.
    records.setMeetingFile(std::nullopt);
    // The recording makes the third save take a while, which leaves a gap in which the fourth
    // session can write.
    engine.services().settings->setValue("keepRecording", true);
    SessionRecorder& recorder = engine.audio().recorder();
    recorder.start(kStart);
    const std::vector<float> second(16'000, 0.2f);
    for (int i = 1; i <= 120; ++i) {
        recorder.append(second, kStart + std::chrono::seconds(i));
    }
    engine.captions().editCaptions([](CaptionModel& model) { model.commit("third"); });
    auto saving = records.finishSession(
        EndDraft{.title = "Plan", .start = kStart, .end = kStart + 2min, .project = "Weekly"});
    // If the save were already complete, the next write would merely find a file on disk. The
    // check makes sure that the name is taken while the file may not be there yet.
    ASSERT_FALSE(saving.isReady()) << "the recording is being encoded";
    home.clock->advance(10min);
    engine.session().resetSession();
    // Number 3 belongs to the session still being saved, so the fourth goes on to 4. Taking 3 here
    // would let the two sessions overwrite each other.
    ASSERT_EQ(write("fourth"), "2025-03-07 0905 Plan (4).md");
    QCoro::waitFor(std::move(saving));
    EXPECT_TRUE(readText(folder + "/2025-03-07 0905 Plan (3).md").contains("third"));
    EXPECT_TRUE(readText(folder + "/2025-03-07 0905 Plan (4).md").contains("fourth"));
    EXPECT_TRUE(QFile::exists(folder + "/transcripts/2025-03-07 0905 Plan (3) 录音.m4a"));
}

// A diarizer model that hears nobody: the diarizer keeps the audio all the same.
class NobodyHeard : public SpeakerTimelineModel {
public:
    int slotCount() const override { return 4; }
    // A frame of 1280 samples lasts 80 ms at 16,000 samples a second.
    int samplesPerFrame() const override { return 1280; }
    double trailSeconds() const override { return 0; }
    // An empty result for whatever audio comes in, so no speaker is ever reported and what the
    // test finds in the dump is the audio alone.
    std::vector<float> process(std::span<const float>) override { return {}; }
    void reset() override {}
};

// A saved session asks the records view for its project, and with "debugAudioDump" on the
// diarizer's recent audio goes to the log folder as a WAV file.
TEST_F(RecordsTest, ASavedSessionShowsItsProjectAndDumpsTheDiarizersAudioOnRequest) {
    Engine engine(home.services());
    L10n::setLang("en");
    // The clock is the test's own and the log is swallowed, so the diarizer neither depends on
    // real time nor adds lines to the home's log.
    const auto diarizer = SpeakerDiarizer::create(
        std::make_shared<NobodyHeard>(), std::nullopt,
        {.clock = home.clock, .log = [](pelnor::LogLevel, std::string_view) {}});
    diarizer->push(std::vector<float>(3 * 16'000, 0.25f));
    engine.records().setLinks({.speakerTagger = [diarizer] { return diarizer; }});
    engine.services().settings->setValue("debugAudioDump", true);
    // Set up before the session is finished, because a spy records only signals emitted after it
    // was made.
    QSignalSpy requested(&engine, &Engine::recordsRequestChanged);
    speak(engine);
    home.clock->advance(5min);
    finish(engine,
           EndDraft{.title = "Plan", .start = kStart, .end = kStart + 5min, .project = "Weekly"});

    // One signal and no more: a save that asked for the view twice would fail here.
    ASSERT_EQ(requested.count(), 1);
    ASSERT_TRUE(engine.recordsRequest());
    EXPECT_EQ(engine.recordsRequest()->project, "Weekly");
    EXPECT_FALSE(engine.recordsRequest()->file) << "the project, no file of it";
    EXPECT_EQ(engine.recordsRequest()->stamp, kStart + 5min);
    const QString dump = engine.services().folders.logs + "/last-audio.wav";
    // A WAV header of 44 bytes and three seconds of 16,000 samples at two bytes each: 44 + 96,000
    // = 96,044. Waiting for the full size, not just for the file, avoids reading a dump that is
    // still being written.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return QFileInfo(dump).size() == 44 + 3 * 16'000 * 2;
    })) << QFileInfo(dump).size();
    EXPECT_EQ(readText(dump).left(4), "RIFF");
}

TEST_F(RecordsTest, ADiscardedSessionLeavesNothing) {
    Engine engine(home.services());
    speak(engine);
    // Puts a crash copy on disk first, so there is something that the discard has to remove.
    writeOwnSnapshot(engine);
    // No draft means that the user threw the session away. Captions, crash copy and transcript
    // copies must go, and no summary is shown.
    finish(engine, std::nullopt);
    EXPECT_FALSE(QFile::exists(SessionSnapshot::filePath()));
    EXPECT_TRUE(engine.captions().captions().archive.empty());
    EXPECT_FALSE(QDir(home.path("data/Pelnor/transcripts")).exists()) << "no overlay copy";
    EXPECT_TRUE(engine.knowledge().kb()->files().empty());
    EXPECT_FALSE(engine.session().lastEventSummary());
}

// A disk that fills while the session is saved: every earlier file stays as it was, the save
// fails and says so, and the user is told.
TEST_F(RecordsTest, AFullDiskKeepsTheEarlierFilesWhole) {
    Engine engine(home.services());
    L10n::setLang("en");
    speak(engine);
    ASSERT_TRUE(engine.knowledge().kb()->create_project("Weekly"));
    engine.services().settings->setValue("kbTargetProject", "Weekly");
    // A first complete save while there is still room. Its three files are the ones that the
    // failed save must leave untouched.
    const auto name = engine.records().writeRecord("first", QString("Plan"), kStart, kStart + 5min,
                                                   std::nullopt, std::nullopt);
    ASSERT_TRUE(name);
    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QStringList paths{folder + "/" + *name,
                            folder + "/transcripts/2025-03-07 0905 Plan 转写.md",
                            folder + "/transcripts/2025-03-07 0905 Plan 转写.json"};
    QStringList before;
    for (const QString& path : paths) {
        before << readText(path);
    }
    writeOwnSnapshot(engine);

    // A line of 4,000 characters makes sure that the new contents are far larger than the limit
    // set below.
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit(QString(4000, u'x')); });
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, much as it does on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Lowers the soft limit only. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    finish(engine,
           EndDraft{.title = "Plan", .start = kStart, .end = kStart + 9min, .project = "Weekly"});
    // Limit and handler are restored before the first check, since the limit holds for each file
    // the process writes, a test report included.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // Compares whole contents, so a file that was cut off or half replaced is noticed as well as
    // one that is missing.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(readText(paths[i]), before[i]) << paths[i].toStdString();
    }
    EXPECT_TRUE(engine.knowledge().kbStatusText().startsWith("saving the meeting failed: "))
        << engine.knowledge().kbStatusText().toStdString();
    EXPECT_EQ(engine.session().lastEventSummaryText(),
              "Saving failed, see the knowledge base page");
    // The session's crash copy is kept apart from the next session's, for the next launch.
    EXPECT_FALSE(QFile::exists(SessionSnapshot::filePath()));
    EXPECT_EQ(QDir(home.path("data/Pelnor"))
                  .entryList({"session-in-progress.failed-*.json"}, QDir::Files)
                  .size(),
              1);
    EXPECT_EQ(engine.records().unsavedSessions(), 1);
    EXPECT_FALSE(home.logLines("[kb] transcript not written: ").isEmpty());
    // Hidden files are included in the listing, because a temporary file may start with a dot and
    // would otherwise stay unnoticed.
    EXPECT_TRUE(QDir(folder).entryList({"*.tmp", ".*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(folder + "/transcripts")
                    .entryList({"*.tmp", ".*tmp*", "*.part"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// A snapshot of a session that began at 09:05 and was last written at 10:12.
SessionSnapshot interrupted(const QString& project, std::vector<TranscriptRecord::Line> lines) {
    SessionSnapshot snapshot;
    snapshot.project = project;
    snapshot.record.title = "2025-03-07 0905 会议";
    snapshot.record.project = project;
    snapshot.record.start = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(kStart));
    // Deliberately earlier than the time of the last write. The recovered record must end at
    // 10:12, which comes from the time of saving, and not at 09:06.
    snapshot.record.end = snapshot.record.start.addSecs(60);
    snapshot.record.lines = std::move(lines);
    // The text is the same whatever lines are passed in, so a test can tell from the document
    // whether the transcript was used.
    snapshot.transcript = "Ana: Hello\nBen: Bye";
    // 67 minutes after 09:05 is 10:12, the time the user is told the session was cut off.
    snapshot.savedAt = snapshot.record.start.addSecs(67 * 60);
    return snapshot;
}

TEST_F(RecordsTest, AnInterruptedSessionComesBackAsARecordOfItsProject) {
    // Written before the engine exists, as a crash in an earlier run would have left it.
    ASSERT_TRUE(interrupted("Weekly", {{.t = 1, .speaker = "Ana", .text = "Hello"},
                                       {.t = 2, .speaker = "Ben", .text = "Bye"}})
                    .write());
    Engine engine(home.services());
    L10n::setLang("en");
    engine.records().recoverInterruptedSession();

    // The snapshot's own title is not used: the name is the start stamp with the words for an
    // interrupted session in the current language, which is English here.
    const QString name = "2025-03-07 0905 Session (interrupted).md";
    EXPECT_EQ(engine.session().lastEventSummaryText(),
              "The last session was cut off at 10:12 (2 lines) and has been saved to Weekly: " +
                  name);
    EXPECT_TRUE(
        home.hasLogLine("[session] recovered an interrupted session: 2 lines → Weekly/" + name));
    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QString document = readText(folder + "/" + name);
    EXPECT_TRUE(document.contains("- 时间 / Time: 2025-03-07 09:05 – 2025-03-07 10:12\n"));
    EXPECT_TRUE(document.contains(
        "- 来源 / Source: Corvela 会议记录（意外中断后恢复 / recovered after an interruption）\n"));
    // The transcript is taken over word for word and closes the document, while the lines go into
    // the JSON.
    EXPECT_TRUE(document.endsWith("\n\nAna: Hello\nBen: Bye\n"));
    const auto json = TranscriptRecord::fromJson(
        readText(folder + "/transcripts/2025-03-07 0905 Session (interrupted) 转写.json").toUtf8());
    ASSERT_TRUE(json);
    EXPECT_EQ(json->lines.size(), 2u);
    EXPECT_FALSE(json->audioSpans) << "no leftover audio, no spans";
    EXPECT_TRUE(
        QFile::exists(folder + "/transcripts/2025-03-07 0905 Session (interrupted) 转写.md"));
    EXPECT_TRUE(QDir(home.path("data/Pelnor")).entryList({"session-in-progress*"}).isEmpty())
        << "the snapshot is gone once its record is stored";
}

// A crash copy in the data folder and one in the cache folder, written there while the data
// folder was full, are of one session: the newer comes back, once, and both go.
TEST_F(RecordsTest, OfTwoCopiesOfAnInterruptedSessionTheNewerComesBackOnce) {
    L10n::setLang("en");
    // Runs with the newer copy in either folder, so neither place can win by a fixed preference.
    // Each round has a project of its own, as both share one home.
    for (const bool cacheNewer : {true, false}) {
        const QString project = cacheNewer ? "Weekly" : "Daily";
        SCOPED_TRACE(project.toStdString());
        // The older copy has one line and the newer two. The number of lines in the recovered
        // record therefore tells which of them was used.
        const SessionSnapshot older = interrupted(project, {{.t = 1, .text = "Hello"}});
        SessionSnapshot newer =
            interrupted(project, {{.t = 1, .text = "Hello"}, {.t = 40, .text = "Bye"}});
        newer.savedAt = older.savedAt.addSecs(30);
        ASSERT_TRUE((cacheNewer ? older : newer).write());
        ASSERT_TRUE(QDir().mkpath(home.path("cache/Pelnor")));
        // The normal write goes to the data folder, so the copy in the cache folder is written by
        // hand, and its folder is made first.
        QFile cached(SessionSnapshot::fallbackPath());
        ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
        cached.write((cacheNewer ? newer : older).toJson());
        cached.close();

        Engine engine(home.services());
        engine.records().recoverInterruptedSession();
        const QString folder = engine.knowledge().kbRoot() + "/" + project;
        // A single document in the folder: the older copy was dropped and not recovered as a
        // session of its own.
        EXPECT_EQ(QDir(folder).entryList({"*.md"}, QDir::Files),
                  QStringList{"2025-03-07 0905 Session (interrupted).md"});
        const auto json = TranscriptRecord::fromJson(
            readText(folder + "/transcripts/2025-03-07 0905 Session (interrupted) 转写.json")
                .toUtf8());
        ASSERT_TRUE(json);
        EXPECT_EQ(json->lines.size(), 2u);
        EXPECT_TRUE(SessionSnapshot::runningCopies().isEmpty());
        EXPECT_TRUE(SessionSnapshot::asideCopies().isEmpty());
    }
}

TEST_F(RecordsTest, ASnapshotWithNothingInItIsRemovedAndNothingSaved) {
    // The helper still fills in a transcript text, so it is the missing lines that make the
    // snapshot count as empty.
    ASSERT_TRUE(interrupted("Weekly", {}).write());
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
    EXPECT_TRUE(QDir(home.path("data/Pelnor")).entryList({"session-in-progress*"}).isEmpty());
    EXPECT_TRUE(engine.knowledge().kb()->files().empty());
    EXPECT_FALSE(engine.session().lastEventSummary());
}

// A crash copy cut short, of random bytes or of another shape is all that is left of that
// session: it is kept beside under a name of its own, said so, and the next session's copy
// does not replace it.
TEST_F(RecordsTest, ADamagedCrashCopyIsKeptBesideAndSaidSo) {
    // A sound copy to start from. Its first half is no longer valid JSON, which gives the first
    // kind of damage.
    const QByteArray whole = interrupted("Weekly", {{.t = 1, .text = "Hello"}}).toJson();
    const struct {
        const char* name;
        QByteArray bytes;
    } damages[] = {
        {"cut short", whole.left(whole.size() / 2)},
        {"random bytes", QByteArray("\x8f\x00\xff{\x13\x37", 6)},
        {"another shape", R"({"project": "Weekly", "record": []})"},
    };
    L10n::setLang("en");
    // The log lives on through the rounds since they share one home. Its matching lines grow by
    // one per round, up to six for two folders and three kinds of damage.
    qsizetype kept = 0;
    for (const QString& path : {SessionSnapshot::filePath(), SessionSnapshot::fallbackPath()}) {
        for (const auto& damage : damages) {
            SCOPED_TRACE(path.toStdString() + ": " + damage.name);
            pelnor::test::writeBytes(path, damage.bytes);
            Engine engine(home.services());
            engine.records().recoverInterruptedSession();
            EXPECT_EQ(engine.session().lastEventSummaryText(),
                      "The last session's recovery copy is damaged and was kept aside");
            const QStringList logged = home.logLines("[session] crash copy unreadable");
            EXPECT_EQ(logged.size(), ++kept);
            EXPECT_EQ(logged.value(kept - 1),
                      "[session] crash copy unreadable, kept as " + path + ".unreadable");
            EXPECT_FALSE(QFile::exists(path));
            // A new copy is written where the running session keeps its own. The damaged bytes
            // must still be the same afterwards under their separate name.
            ASSERT_TRUE(interrupted("Weekly", {{.t = 2, .text = "Next"}}).write());
            EXPECT_EQ(pelnor::test::readBytes(path + ".unreadable"), damage.bytes);
            EXPECT_TRUE(SessionSnapshot::remove());
            // Frees the name for the next round, which expects the same ending without a number.
            ASSERT_TRUE(QFile::remove(path + ".unreadable"));
        }
    }
}

// A copy kept from a failed recovery that no longer reads is kept beside and said so once,
// instead of being passed over at every launch with nothing said.
TEST_F(RecordsTest, ADamagedCopyOfAFailedRecoveryIsKeptBesideOnceAndSaidSo) {
    const QString failed = home.path("data/Pelnor/session-in-progress.failed-1741338000.json");
    const QByteArray damaged = R"({"project": "Weekly", "record": )";
    pelnor::test::writeBytes(failed, damaged);
    L10n::setLang("en");
    {
        // This engine lives in a scope of its own, so it is gone before the second one starts,
        // like two launches in a row.
        Engine engine(home.services());
        engine.records().recoverInterruptedSession();
        EXPECT_EQ(engine.session().lastEventSummaryText(),
                  "The last session's recovery copy is damaged and was kept aside");
        EXPECT_EQ(
            home.logLines("[session] crash copy unreadable"),
            QStringList{"[session] crash copy unreadable, kept as " + failed + ".unreadable"});
        EXPECT_EQ(pelnor::test::readBytes(failed + ".unreadable"), damaged);
        // Under its new name the file no longer counts as a copy to be recovered, which is why the
        // next launch passes over it.
        EXPECT_TRUE(SessionSnapshot::asideCopies().isEmpty());
    }
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
    // The second launch says nothing, and the number of log lines stays at one, so the user is
    // told about the damage a single time.
    EXPECT_FALSE(engine.session().lastEventSummary());
    EXPECT_EQ(home.logLines("[session] crash copy unreadable").size(), 1);
    EXPECT_EQ(pelnor::test::readBytes(failed + ".unreadable"), damaged);
}

// A recovery that fails keeps the snapshot aside, and the next launch saves it.
TEST_F(RecordsTest, AFailedRecoveryIsTriedAgainAtTheNextLaunch) {
    ASSERT_TRUE(interrupted("Blocked", {{.t = 1, .text = "Hello"}}).write());
    {
        Engine engine(home.services());
        // A file with the project's name makes it impossible to create the project folder, so
        // storing the record fails while the snapshot itself is fine.
        QFile blocker(engine.knowledge().kbRoot() + "/Blocked");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the project belongs
        blocker.close();
        L10n::setLang("en");
        engine.records().recoverInterruptedSession();
        EXPECT_EQ(engine.session().lastEventSummaryText(),
                  "The last session was cut off and could not be saved");
        EXPECT_EQ(home.logLines("[session] recovery failed: ").size(), 1);
        const QStringList aside =
            QDir(home.path("data/Pelnor")).entryList({"session-in-progress.failed-*.json"});
        EXPECT_EQ(aside.size(), 1) << "kept for the next try";
        // With the obstacle gone the second launch can create the project and store the record
        // from the copy set aside.
        blocker.remove();
    }
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
    // The name is built from both wordings, so the check follows whichever language is set.
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Blocked/2025-03-07 0905 " +
                              L10n::pair("会议（意外中断）", "Session (interrupted)") + ".md"));
    EXPECT_TRUE(QDir(home.path("data/Pelnor")).entryList({"session-in-progress*"}).isEmpty());
}

// Two recoveries that fail one after the other keep both snapshots aside, whatever the second.
TEST_F(RecordsTest, RecoveriesThatFailTogetherKeepEverySnapshotAside) {
    Engine engine(home.services());
    QFile blocker(engine.knowledge().kbRoot() + "/Blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Both rounds fail one after the other without the clock being moved. The second copy must
    // still get a name of its own, or it would replace the first.
    for (const char* line : {"First", "Second"}) {
        ASSERT_TRUE(interrupted("Blocked", {{.t = 1, .text = line}}).write());
        engine.records().recoverInterruptedSession();
    }
    const QDir data(home.path("data/Pelnor"));
    QStringList lines;
    for (const QString& name : data.entryList({"session-in-progress.failed-*.json"})) {
        const auto snapshot = SessionSnapshot::fromJson(readText(data.filePath(name)).toUtf8());
        ASSERT_TRUE(snapshot) << name.toStdString();
        lines << snapshot->record.lines.at(0).text;
    }
    // The files are listed by name, which need not be the order of the failures, so the texts are
    // sorted before they are compared.
    lines.sort();
    EXPECT_EQ(lines, QStringList({"First", "Second"}));
}

// A run that recovers nothing (demo mode) leaves a crash's snapshot for a later run.
TEST_F(RecordsTest, ARunRemovesOnlyASnapshotItWrote) {
    ASSERT_TRUE(interrupted("Weekly", {{.t = 1, .text = "Hello"}}).write());
    Services services = home.services();
    // Turns on the demo mode, in which the recovery leaves the snapshot alone.
    services.demoLanguage = "en";
    {
        Engine demo(std::move(services));
        demo.records().recoverInterruptedSession();
        // Quitting is part of the check: a run clears away its own crash copy at the end, but this
        // one was written by another.
        demo.prepareToQuit();
    }
    EXPECT_TRUE(SessionSnapshot::read()) << "still there for the next launch";
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
    EXPECT_EQ(engine.knowledge().kb()->files().size(), 1u);
    EXPECT_FALSE(SessionSnapshot::read());
}

TEST_F(RecordsTest, ASnapshotFromOutsideCannotLeaveTheKnowledgeBase) {
    // The project name in a snapshot is read from a file and may hold anything. Used as a path it
    // would lead two levels up, out of the knowledge base.
    ASSERT_TRUE(interrupted("../../escape", {{.t = 1, .text = "Hello"}}).write());
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
    // Looks in three folders above the knowledge base, where such a path could end up depending on
    // where it is resolved.
    EXPECT_FALSE(QDir(home.path("data/Pelnor/escape")).exists());
    EXPECT_FALSE(QDir(home.path("data/escape")).exists());
    EXPECT_FALSE(QDir(home.path("escape")).exists());
    EXPECT_EQ(engine.knowledge().kb()->files().size(), 1u) << "saved in the target project instead";
}

TEST_F(RecordsTest, ForgottenLinesLeaveTheCaptionsTheSnapshotAndEveryEngine) {
    Engine engine(gated());
    L10n::setLang("en");
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    engine.captions().editCaptions([&](CaptionModel& captions) {
        const int kept = captions.commit("Kept line");
        // The kept line is stamped 09:05 and the secret one 09:08. Forgetting two minutes at 09:08
        // puts the cut-off at 09:06, between the two.
        captions.times[kept] = kStart;
    });
    home.clock->advance(3min);
    engine.captions().editCaptions([&](CaptionModel& captions) {
        const int secret = captions.commit("The secret plan");
        captions.times[secret] = home.clock->wall();
    });
    // The notes have their own list of lines, so the secret is put there as well as in the
    // captions.
    engine.notes().notes()->add_line("The secret plan");
    ASSERT_TRUE(engine.records().writeSessionSnapshot(true));

    engine.forgetLast(2);
    EXPECT_EQ(engine.captions().captions().archive.size(), 1u);
    EXPECT_EQ(engine.captions().context(), QStringList{"Kept line"});
    // Read straight after the call, with no wait in between, since forgotten words must not stay
    // on disk until the next turn of the loop.
    const auto snapshot = SessionSnapshot::read();
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->transcript.contains("secret")) << "the crash copy is rewritten at once";
    ASSERT_EQ(snapshot->record.lines.size(), 1u);
    EXPECT_TRUE(home.hasLogLine("[privacy] forgot last 2 min: 1 lines"));
    EXPECT_TRUE(home.hasLogLine("Deleted the last 2 minutes (1 line)"));

    engine.forgetLast(5); // longer than the session: everything goes, the copy too
    EXPECT_TRUE(engine.captions().captions().archive.empty());
    // With no line left, the crash copy is removed altogether instead of being written empty.
    EXPECT_FALSE(SessionSnapshot::read());
    EXPECT_TRUE(home.hasLogLine("[privacy] forgot last 5 min: 1 lines"));
}

// What was being said when the user asked to forget goes too: the partial line, the final
// line it becomes, and a line spoken across the cut-off that was still on its way.
TEST_F(RecordsTest, ForgettingDropsTheLineBeingSpokenAndTheLinesOfThoseMinutesOnTheirWay) {
    Engine engine(gated());
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    CaptionControl& captions = engine.captions();
    // Collects what the user sees as speech. Status lines are left out, as they are not part of
    // what was said.
    const auto shown = [&] {
        QStringList texts;
        for (const CaptionLine& line : captions.captions().lines) {
            if (!line.isStatus) {
                texts << line.text;
            }
        }
        return texts;
    };
    captions.commitLine("Kept line", std::nullopt, std::nullopt, 0, true, std::nullopt);
    home.clock->advance(3min);
    captions.handleTranscriptEvent(TranscriptEvent::Partial{"the secret"});
    // Partial lines are shown at intervals, so the clock is moved on by one interval at each poll
    // until the text appears.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        home.clock->advance(CaptionControl::kPartialInterval);
        return shown().contains("the secret");
    }));

    engine.forgetLast(2);
    EXPECT_EQ(shown(), QStringList{"Kept line"}) << "the partial line is gone";
    // The recognizer does not know about the forgetting and goes on with the same utterance, first
    // as a longer partial and then as its final line. Both have to be dropped, or the secret would
    // return.
    captions.handleTranscriptEvent(TranscriptEvent::Partial{"the secret plan"});
    home.clock->advance(1s);
    captions.handleTranscriptEvent(TranscriptEvent::Final{"the secret plan"});
    // A line that began before the cut-off and ended in the forgotten minutes, committed
    // only now (its speaker was being decided).
    const Time now = home.clock->wall();
    // One second has passed since the forgetting, so the cut-off lies 121 s back. The line ran
    // from 150 s to 90 s ago and thus reaches into the forgotten minutes. The result 0 means that
    // no line was committed.
    EXPECT_EQ(captions.commitLine("spoken across the cut-off", std::nullopt, std::nullopt, 0, true,
                                  Spoken{now - 150s, now - 90s, true}),
              0);
    // Lines of before the cut-off and of after the forget stay.
    EXPECT_GT(captions.commitLine("said long before", std::nullopt, std::nullopt, 0, true,
                                  Spoken{now - 5min, now - 4min, true}),
              0);
    home.clock->advance(5s);
    // A new utterance after the forgetting is taken as usual: the dropped one ended with its final
    // line and does not block what follows.
    captions.handleTranscriptEvent(TranscriptEvent::Final{"said afterwards"});
    QStringList archived;
    for (const auto& [id, text] : captions.captions().archive) {
        archived << text;
    }
    EXPECT_EQ(archived, QStringList({"Kept line", "said long before", "said afterwards"}));
    ASSERT_TRUE(engine.records().writeSessionSnapshot(true));
    EXPECT_FALSE(SessionSnapshot::read()->transcript.contains("secret"));
}

// A crash a few seconds into a meeting keeps its first line.
TEST_F(RecordsTest, TheFirstLineGoesIntoTheCrashCopyAtOnceThenEveryThirtySeconds) {
    Engine engine(gated());
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    // A session that has started but has no line yet leaves no crash copy.
    EXPECT_FALSE(SessionSnapshot::read());
    CaptionControl& captions = engine.captions();
    captions.commitLine("First line", std::nullopt, std::nullopt, 0, true, std::nullopt);
    // Read without giving the event loop a turn, which shows that the write happens within the
    // commit of the first line.
    const auto snapshot = SessionSnapshot::read();
    ASSERT_TRUE(snapshot) << "written with the first line";
    ASSERT_EQ(snapshot->record.lines.size(), 1u);
    captions.commitLine("Second line", std::nullopt, std::nullopt, 0, true, std::nullopt);
    EXPECT_EQ(SessionSnapshot::read()->record.lines.size(), 1u) << "then at the loop's interval";
    // The second line has to wait for the loop. The clock goes on by 30 s at each poll, because
    // the loop may begin its next sleep only after an earlier step of the clock.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        home.clock->advance(30s);
        return SessionSnapshot::read()->record.lines.size() == 2;
    }));
}

// Audio of `seconds` that a crash left in the recording folder, never encoded.
void leaveRawAudio(double seconds) {
    // Only the raw audio is wanted here: the recorder is never asked to finish, so nothing is
    // encoded.
    SessionRecorder recorder({}, {}, kStart);
    recorder.start(kStart);
    // A tenth of a second at 16,000 samples a second. The loop below therefore takes ten pieces
    // for each second: 600 s give 6,000 pieces and 0.5 s gives five.
    const std::vector<float> tone(1'600, 0.2f);
    for (int i = 1; i <= static_cast<int>(seconds * 10); ++i) {
        recorder.append(tone, kStart + i * 100ms);
    }
    // Writes out what is still held in memory before the recorder goes out of scope, so the full
    // length is on disk.
    recorder.flush();
}

// The recovered recording is still being encoded when the next session starts: the start
// leaves it alone, and it ends up beside its record.
TEST_F(RecordsTest, ASessionStartedWhileTheRecoveredAudioEncodesLeavesItBesideItsRecord) {
    // Ten minutes of audio give the encoder enough work to be still busy when the session starts.
    leaveRawAudio(600);
    ASSERT_TRUE(interrupted("Weekly", {{.t = 1, .text = "Hello"}}).write());
    Engine engine(gated());
    L10n::setLang("en");
    engine.records().recoverInterruptedSession();
    // The new session uses the same recording folder. Clearing leftovers there would take the
    // recovered audio away from under the encoder.
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    const auto& audio = engine.records().interruptedRecording();
    ASSERT_TRUE(audio);
    // Encoding takes real time and not the test's clock, hence a generous limit of two minutes.
    ASSERT_TRUE(audio->wait_for(std::chrono::seconds(120)));
    const QString transcripts = engine.knowledge().kbRoot() + "/Weekly/transcripts/";
    const auto json = TranscriptRecord::fromJson(
        readText(transcripts + "2025-03-07 0905 Session (interrupted) 转写.json").toUtf8());
    ASSERT_TRUE(json);
    // The spans say which stretches the recording covers, so they belong in the JSON only together
    // with the audio file checked next.
    EXPECT_TRUE(json->audioSpans);
    EXPECT_TRUE(QFile::exists(transcripts + "2025-03-07 0905 Session (interrupted) 录音.m4a"));
}

// Raw audio too short to keep: the recovered record does not claim a recording.
TEST_F(RecordsTest, ARecoveredRecordWhoseAudioCouldNotBeKeptClaimsNone) {
    // Half a second is below what is kept, so the recovery begins with leftover audio but ends
    // without a recording.
    leaveRawAudio(0.5);
    ASSERT_TRUE(interrupted("Weekly", {{.t = 1, .text = "Hello"}}).write());
    Engine engine(home.services());
    L10n::setLang("en");
    engine.records().recoverInterruptedSession();
    const auto& audio = engine.records().interruptedRecording();
    ASSERT_TRUE(audio);
    // The check comes after the work on the audio is over, since only then is it known that no
    // recording results and that the JSON must not mention one.
    ASSERT_TRUE(audio->wait_for(std::chrono::seconds(60)));
    const QString transcripts = engine.knowledge().kbRoot() + "/Weekly/transcripts/";
    const auto json = TranscriptRecord::fromJson(
        readText(transcripts + "2025-03-07 0905 Session (interrupted) 转写.json").toUtf8());
    ASSERT_TRUE(json);
    EXPECT_EQ(json->lines.size(), 1u);
    EXPECT_FALSE(json->audioSpans);
    EXPECT_FALSE(QFile::exists(transcripts + "2025-03-07 0905 Session (interrupted) 录音.m4a"));
}

TEST_F(RecordsTest, TheSnapshotLoopWritesEveryThirtySecondsOnlyWhatChanged) {
    Engine engine(gated());
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("First line"); });
    // The first line is kept at once; after it the loop writes only what changed.
    ASSERT_TRUE(pelnor::test::waitUntil([] { return SessionSnapshot::read().has_value(); }));
    // The clock moves on during the test, so a second write would carry a later time. The stamp
    // thus serves to tell whether the file was written again.
    const QDateTime first = SessionSnapshot::read()->savedAt;
    // Two minutes in four steps give the loop several chances to write. Events are processed after
    // each step, so that a loop that has woken really runs.
    for (int i = 0; i < 4; ++i) {
        home.clock->advance(30s);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(SessionSnapshot::read()->savedAt, first) << "an unchanged session is not rewritten";
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("Second line"); });
    // The loop's next sleep begins once its last wake ran; every poll moves the clock on.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        home.clock->advance(30s);
        return SessionSnapshot::read()->record.lines.size() == 2;
    }));
}

TEST_F(RecordsTest, AnAudioInterruptionIsShownAndWritesTheSnapshotAtOnce) {
    Engine engine(gated());
    L10n::setLang("en");
    engine.audio().capture().onInterruption(true); // no session: told, nothing written
    // The message is not expected at once: the test lets events run until the log has it.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return home.hasLogLine("[audio] interrupted (call or another app took the audio session)");
    }));
    // Without a session there is nothing to save, so the interruption must not leave a crash copy
    // that the next launch would take for a cut-off session.
    EXPECT_FALSE(SessionSnapshot::read());
    ASSERT_FALSE(engine.captions().captions().lines.empty());
    EXPECT_EQ(engine.captions().captions().lines.back().text,
              "Audio interrupted (a call or another app); recognition resumes when it ends");

    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("A line"); });
    // Written at the first line already, so nothing is left to write without a reason.
    ASSERT_TRUE(pelnor::test::waitUntil([] { return SessionSnapshot::read().has_value(); }));
    // Unforced, the write reports false when nothing has changed. This makes sure that the write
    // further down is caused by the interruption alone.
    EXPECT_FALSE(engine.records().writeSessionSnapshot(false));
    const QDateTime first = SessionSnapshot::read()->savedAt;
    // Moves the clock so that a new write gets a different time and can be recognised by it.
    home.clock->advance(5s);
    engine.audio().capture().onInterruption(true);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return SessionSnapshot::read()->savedAt != first; }))
        << "written though nothing changed";
    // The end of the interruption is reported through the same callback with false, and the user
    // is told that recognition goes on.
    engine.audio().capture().onInterruption(false);
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return home.hasLogLine("[audio] interruption over, capture resumed"); }));
    EXPECT_TRUE(home.hasLogLine("Audio back, recognition continues"));
}

} // namespace
} // namespace corvela
