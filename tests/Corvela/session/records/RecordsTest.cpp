#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "audio/SessionRecorder.h"
#include "audio/SessionSnapshot.h"
#include "languages/L10n.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "records/TranscriptRecord.h"
#include "settings/Settings.h"
#include "speakers/diarizer/SpeakerDiarizer.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"

#include "GatedRecognizers.h"
#include "QtTestFiles.h"
#include "TempHome.h"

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
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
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
            captions.displayNumbers[7] = 2;
            const int third = captions.commit("Thanks all.");
            captions.times[third] = kStart + 130s;
        });
    }

    // Services whose recognizers are gated, for a session that really starts.
    Services gated() {
        Services services = home.services();
        services.recognizers = recognizers;
        return services;
    }

    TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::optional<std::string> savedZone_;
};

void finish(Engine& engine, std::optional<EndDraft> draft) {
    QCoro::waitFor(engine.records().finishSession(std::move(draft)));
}

TEST_F(RecordsTest, ASavedSessionGivesExactlyTheseFiles) {
    Engine engine(home.services());
    L10n::setLang("en");
    speak(engine);
    engine.notes().setNotesMarkdown("- Ship on Friday\n- Budget approved\n\n");
    home.onDeviceModel->script({std::string("On Friday.")});
    const auto answered =
        QCoro::waitFor(awaitCore(engine.notes().questions()->ask("When do we ship?")));
    ASSERT_TRUE(answered);
    finish(engine, EndDraft{.title = "  Q1/Q2: plan ",
                            .start = kStart,
                            .end = kStart + 42min,
                            .location = " Room 4 ",
                            .project = "Weekly"});

    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QString stem = "2025-03-07 0905 Q1／Q2： plan";
    ASSERT_EQ(engine.knowledge().kbStatusText(),
              "本次会议已存入「Weekly」：" + stem + ".md / meeting saved");
    EXPECT_EQ(QDir(folder + "/transcripts").entryList(QDir::Files),
              QStringList({stem + " 转写.json", stem + " 转写.md"}));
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
    ASSERT_TRUE(
        engine.knowledge().kb()->create_project(engine.knowledge().targetProject().toStdString()));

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

    const auto second = records.writeRecord("the transcript", QString("Review README.md notes"),
                                            kStart, kStart + 9min, QString(""), std::nullopt);
    EXPECT_EQ(second, first) << "a later write of the session keeps its name";
    const QString rewritten = readText(folder + "/" + *first);
    EXPECT_TRUE(rewritten.startsWith("# Review README.md notes\n\n")) << rewritten.toStdString();
    EXPECT_TRUE(rewritten.contains("\n- 地点 / Location: \n")) << "an empty place is still a line";
    EXPECT_EQ(QDir(folder).entryList({"*.md"}, QDir::Files), QStringList{*first});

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
    std::vector<std::optional<QString>> refreshed;
    std::optional<QString> running;
    int asked = 0;
};

void useTitles(Engine& engine, std::shared_ptr<Titles> titles,
               std::function<QCoro::Task<>(double)> waitForTranslations = {}) {
    engine.records().setLinks(
        {.refreshRunningTitle = [titles]() -> QCoro::Task<std::optional<QString>> {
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
    home.clock->advance(10min);
    ASSERT_TRUE(engine.knowledge().kb()->create_project("Weekly"));
    engine.services().settings->setValue("kbTargetProject", "Weekly");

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
        EXPECT_EQ(engine.saveMeeting(transcript(7), background), std::nullopt);
    }
    EXPECT_FALSE(engine.records().backgroundSave());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // In the background: the record as it stands (none yet), then the record under the
    // running title asked for first.
    EXPECT_EQ(engine.saveMeeting(transcript(8), true), std::nullopt);
    ASSERT_TRUE(engine.records().backgroundSave());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.records().backgroundSave().running(); }));
    const QString name = "2025-03-07 0905 Budget review.md";
    EXPECT_EQ(engine.records().meetingFile(), name);
    EXPECT_EQ(titles->asked, 1);
    const QString document = readText(folder + "/" + name);
    EXPECT_TRUE(document.startsWith("# Budget review\n")) << document.toStdString();
    EXPECT_TRUE(document.contains("[09:01] Ana: line 1\n  → Zeile 1")) << document.toStdString();

    // Directly: the same record written again at once, no title asked for.
    EXPECT_EQ(engine.saveMeeting(transcript(9), true), name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.records().backgroundSave().running(); }));
    EXPECT_EQ(engine.saveMeeting(transcript(10), false), name);
    EXPECT_EQ(titles->asked, 2);
    EXPECT_TRUE(readText(folder + "/" + name).contains("line 10"));
}

TEST_F(RecordsTest, SaveNowKeepsTheFinalNotesInTheRecordThenStartsTheNotesAfresh) {
    Engine engine(home.services());
    L10n::setLang("en");
    engine.session().resetSession();
    speak(engine);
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
    EXPECT_EQ(engine.notesMarkdown(), QString::fromStdString(engine.notes().notes()->markdown()));
}

TEST_F(RecordsTest, TheFinishWaitsForTranslationsAndTakesTheRunningTitleForABlankOne) {
    Engine engine(home.services());
    L10n::setLang("en");
    speak(engine);
    double limit = 0;
    bool savedBefore = false;
    const QString copies = home.path("data/Pelnor/transcripts");
    useTitles(engine, std::make_shared<Titles>(Titles{.running = " Budget review "}),
              [&](double seconds) -> QCoro::Task<> {
                  limit = seconds;
                  savedBefore = QDir(copies).exists();
                  co_return;
              });
    finish(engine,
           EndDraft{.title = "  ", .start = kStart, .end = kStart + 5min, .project = "Weekly"});
    EXPECT_EQ(limit, 6);
    EXPECT_FALSE(savedBefore) << "the translations come before anything is written";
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
    std::vector<float> second(16'000);
    for (std::size_t i = 0; i < second.size(); ++i) {
        second[i] = 0.2f * static_cast<float>((i % 80) < 40 ? 1 : -1);
    }
    for (int i = 1; i <= 120; ++i) {
        recorder.append(second, kStart + std::chrono::seconds(i));
    }
    speak(engine);
    auto saving = engine.records().finishSession(
        EndDraft{.title = "Plan", .start = kStart, .end = kStart + 2min, .project = "Weekly"});
    ASSERT_FALSE(saving.isReady()) << "the recording is being encoded";
    home.clock->advance(10min);
    engine.session().resetSession();
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("The next meeting"); });
    QCoro::waitFor(std::move(saving));

    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QString document = readText(folder + "/2025-03-07 0905 Plan.md");
    EXPECT_TRUE(document.contains("We ship on Friday.")) << document.toStdString();
    EXPECT_FALSE(document.contains("The next meeting"));
    EXPECT_TRUE(QFile::exists(folder + "/transcripts/2025-03-07 0905 Plan 录音.m4a"));
    EXPECT_EQ(engine.captions().captions().archive.size(), 1u) << "the running session's line";
    EXPECT_FALSE(engine.records().meetingFile()) << "the running session names its own record";
    EXPECT_FALSE(engine.records().postTask());
    EXPECT_FALSE(engine.records().finalizingRecord());
    EXPECT_EQ(engine.session().lastEventSummary(),
              "Last session saved to Weekly: 2025-03-07 0905 Plan.md");
}

// A diarizer model that hears nobody: the diarizer keeps the audio all the same.
class NobodyHeard : public SpeakerTimelineModel {
public:
    int slotCount() const override { return 4; }
    int samplesPerFrame() const override { return 1280; }
    double trailSeconds() const override { return 0; }
    std::vector<float> process(std::span<const float>) override { return {}; }
    void reset() override {}
};

// A saved session asks the records view for its project, and with "debugAudioDump" on the
// diarizer's recent audio goes to the log folder as a WAV file.
TEST_F(RecordsTest, ASavedSessionShowsItsProjectAndDumpsTheDiarizersAudioOnRequest) {
    Engine engine(home.services());
    L10n::setLang("en");
    const auto diarizer = SpeakerDiarizer::create(
        std::make_shared<NobodyHeard>(), std::nullopt,
        {.clock = home.clock, .log = [](pelnor::LogLevel, std::string_view) {}});
    diarizer->push(std::vector<float>(3 * 16'000, 0.25f));
    engine.records().setLinks({.speakerTagger = [diarizer] { return diarizer; }});
    engine.services().settings->setValue("debugAudioDump", true);
    QSignalSpy requested(&engine, &Engine::recordsRequestChanged);
    speak(engine);
    home.clock->advance(5min);
    finish(engine,
           EndDraft{.title = "Plan", .start = kStart, .end = kStart + 5min, .project = "Weekly"});

    ASSERT_EQ(requested.count(), 1);
    ASSERT_TRUE(engine.recordsRequest());
    EXPECT_EQ(engine.recordsRequest()->project, "Weekly");
    EXPECT_FALSE(engine.recordsRequest()->file) << "the project, no file of it";
    EXPECT_EQ(engine.recordsRequest()->stamp, kStart + 5min);
    const QString dump = engine.services().folders.logs + "/last-audio.wav";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo(dump).size() == 44 + 3 * 16'000 * 2; }, 10'000))
        << QFileInfo(dump).size();
    EXPECT_EQ(readText(dump).left(4), "RIFF");
}

TEST_F(RecordsTest, ADiscardedSessionLeavesNothing) {
    Engine engine(home.services());
    speak(engine);
    SessionSnapshot snapshot{.project = "Weekly", .savedAt = QDateTime::currentDateTimeUtc()};
    ASSERT_TRUE(snapshot.write());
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
    SessionSnapshot snapshot{.project = "Weekly", .savedAt = QDateTime::currentDateTimeUtc()};
    ASSERT_TRUE(snapshot.write());

    engine.captions().editCaptions([&](CaptionModel& model) { model.commit(QString(4000, u'x')); });
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    finish(engine,
           EndDraft{.title = "Plan", .start = kStart, .end = kStart + 9min, .project = "Weekly"});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    for (qsizetype i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(readText(paths[i]), before[i]) << paths[i].toStdString();
    }
    EXPECT_TRUE(
        engine.knowledge().kbStatusText().startsWith("会议入库失败 / saving the meeting failed: "))
        << engine.knowledge().kbStatusText().toStdString();
    EXPECT_EQ(engine.session().lastEventSummary(), "Saving failed, see the knowledge base page");
    EXPECT_FALSE(QFile::exists(SessionSnapshot::filePath())) << "a failed save still removes it";
    EXPECT_FALSE(home.logLines("[kb] transcript not written: ").isEmpty());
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
    snapshot.record.end = snapshot.record.start.addSecs(60);
    snapshot.record.lines = std::move(lines);
    snapshot.transcript = "Ana: Hello\nBen: Bye";
    snapshot.savedAt = snapshot.record.start.addSecs(67 * 60);
    return snapshot;
}

TEST_F(RecordsTest, AnInterruptedSessionComesBackAsARecordOfItsProject) {
    ASSERT_TRUE(interrupted("Weekly", {{.t = 1, .speaker = "Ana", .text = "Hello"},
                                       {.t = 2, .speaker = "Ben", .text = "Bye"}})
                    .write());
    Engine engine(home.services());
    L10n::setLang("en");
    engine.records().recoverInterruptedSession();

    const QString name = "2025-03-07 0905 Session (interrupted).md";
    EXPECT_EQ(engine.session().lastEventSummary(),
              "The last session was cut off at 10:12 (2 lines) and has been saved to Weekly: " +
                  name);
    EXPECT_TRUE(
        home.hasLogLine("[session] recovered an interrupted session: 2 lines → Weekly/" + name));
    const QString folder = engine.knowledge().kbRoot() + "/Weekly";
    const QString document = readText(folder + "/" + name);
    EXPECT_TRUE(document.contains("- 时间 / Time: 2025-03-07 09:05 – 2025-03-07 10:12\n"));
    EXPECT_TRUE(document.contains(
        "- 来源 / Source: Corvela 会议记录（意外中断后恢复 / recovered after an interruption）\n"));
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

TEST_F(RecordsTest, ASnapshotWithNothingInItIsRemovedAndNothingSaved) {
    ASSERT_TRUE(interrupted("Weekly", {}).write());
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
    EXPECT_TRUE(QDir(home.path("data/Pelnor")).entryList({"session-in-progress*"}).isEmpty());
    EXPECT_TRUE(engine.knowledge().kb()->files().empty());
    EXPECT_FALSE(engine.session().lastEventSummary());
}

// A recovery that fails keeps the snapshot aside, and the next launch saves it.
TEST_F(RecordsTest, AFailedRecoveryIsTriedAgainAtTheNextLaunch) {
    ASSERT_TRUE(interrupted("Blocked", {{.t = 1, .text = "Hello"}}).write());
    {
        Engine engine(home.services());
        QFile blocker(engine.knowledge().kbRoot() + "/Blocked");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the project belongs
        blocker.close();
        L10n::setLang("en");
        engine.records().recoverInterruptedSession();
        EXPECT_EQ(engine.session().lastEventSummary(),
                  "The last session was cut off and could not be saved");
        EXPECT_EQ(home.logLines("[session] recovery failed: ").size(), 1);
        const QStringList aside =
            QDir(home.path("data/Pelnor")).entryList({"session-in-progress.failed-*.json"});
        EXPECT_EQ(aside.size(), 1) << "kept for the next try";
        blocker.remove();
    }
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Blocked/2025-03-07 0905 " +
                              L10n::pair("会议（意外中断）", "Session (interrupted)") + ".md"));
    EXPECT_TRUE(QDir(home.path("data/Pelnor")).entryList({"session-in-progress*"}).isEmpty());
}

TEST_F(RecordsTest, ASnapshotFromOutsideCannotLeaveTheKnowledgeBase) {
    ASSERT_TRUE(interrupted("../../escape", {{.t = 1, .text = "Hello"}}).write());
    Engine engine(home.services());
    engine.records().recoverInterruptedSession();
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
        captions.times[kept] = kStart;
    });
    home.clock->advance(3min);
    engine.captions().editCaptions([&](CaptionModel& captions) {
        const int secret = captions.commit("The secret plan");
        captions.times[secret] = home.clock->wall();
    });
    engine.notes().notes()->add_line("The secret plan");
    ASSERT_TRUE(engine.records().writeSessionSnapshot(true));

    engine.forgetLast(2);
    EXPECT_EQ(engine.captions().captions().archive.size(), 1u);
    EXPECT_EQ(engine.captions().context(), QStringList{"Kept line"});
    const auto snapshot = SessionSnapshot::read();
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->transcript.contains("secret")) << "the crash copy is rewritten at once";
    ASSERT_EQ(snapshot->record.lines.size(), 1u);
    EXPECT_TRUE(home.hasLogLine("[privacy] forgot last 2 min: 1 lines"));
    EXPECT_TRUE(home.hasLogLine("Deleted the last 2 minutes (1 lines)"));

    engine.forgetLast(5); // longer than the session: everything goes, the copy too
    EXPECT_TRUE(engine.captions().captions().archive.empty());
    EXPECT_FALSE(SessionSnapshot::read());
    EXPECT_TRUE(home.hasLogLine("[privacy] forgot last 5 min: 1 lines"));
}

TEST_F(RecordsTest, TheSnapshotLoopWritesEveryThirtySecondsOnlyWhatChanged) {
    Engine engine(gated());
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("First line"); });
    home.clock->advance(29s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(SessionSnapshot::read()) << "not before 30 s";
    home.clock->advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([] { return SessionSnapshot::read().has_value(); }, 10'000));
    const QDateTime first = SessionSnapshot::read()->savedAt;
    for (int i = 0; i < 4; ++i) {
        home.clock->advance(30s);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(SessionSnapshot::read()->savedAt, first) << "an unchanged session is not rewritten";
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("Second line"); });
    // The loop's next sleep begins once its last wake ran; every poll moves the clock on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            home.clock->advance(30s);
            return SessionSnapshot::read()->record.lines.size() == 2;
        },
        10'000));
}

TEST_F(RecordsTest, AnAudioInterruptionIsShownAndWritesTheSnapshotAtOnce) {
    Engine engine(gated());
    L10n::setLang("en");
    engine.audio().capture().onInterruption(true); // no session: told, nothing written
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return home.hasLogLine(
                "[audio] interrupted (call or another app took the audio session)");
        },
        10'000));
    EXPECT_FALSE(SessionSnapshot::read());
    ASSERT_FALSE(engine.captions().captions().lines.empty());
    EXPECT_EQ(engine.captions().captions().lines.back().text,
              "Audio interrupted (a call or another app); recognition resumes when it ends");

    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    engine.captions().editCaptions([&](CaptionModel& model) { model.commit("A line"); });
    ASSERT_TRUE(engine.records().writeSessionSnapshot(false));
    const QDateTime first = SessionSnapshot::read()->savedAt;
    home.clock->advance(5s);
    engine.audio().capture().onInterruption(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return SessionSnapshot::read()->savedAt != first; }, 10'000))
        << "written though nothing changed";
    engine.audio().capture().onInterruption(false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return home.hasLogLine("[audio] interruption over, capture resumed"); }, 10'000));
    EXPECT_TRUE(home.hasLogLine("Audio back, recognition continues"));
}

} // namespace
} // namespace corvela
