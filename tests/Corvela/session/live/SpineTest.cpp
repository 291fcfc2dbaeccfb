/*
 * Drives a real Engine with scripted transcript events, fake HTTP servers and a manual clock, and
 * checks what comes out in the captions, log, context, notes, questions and time links. Events go
 * in through play(), which runs the recognizer's event loop to its end, or straight into
 * CaptionControl::handleTranscriptEvent when a test needs to move the clock between them. Times
 * come either from the sample clock, which startAudioAt() must set before timed events are played,
 * or from the wall clock in TempHome. Work that finishes on another task is awaited with waitUntil
 * before it is checked.
 */
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "languages/Vocabulary.h"
#include "llm/LlmClient.h"
#include "notes/LlmChatModel.h"
#include "session/live/LineFollowUp.h"
#include "settings/Settings.h"

#include "ChosenProvider.h"
#include "FakeHttpServer.h"
#include "ScriptedTranscriber.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::ScriptedTranscriber;
using test::TempHome;
using Time = std::chrono::system_clock::time_point;

// The sample clock of a session whose first sample was captured at `zero`: one long
// buffer that ends 600 s later.
void startAudioAt(Engine& engine, Time zero) {
    // 16'000 * 600 is 9,600,000 samples, which at 16,000 a second last 600 s. With the buffer's
    // end at zero + 600s, sample 0 falls on zero and sample 208,000 on zero + 13s.
    engine.audio().audioClock().advance(16'000 * 600, zero + 600s);
}

// Plays the events through the controller's event loop on a recognizer at the platform edge,
// then stops the recognizer and waits until every event was handled.
void play(Engine& engine, const std::vector<TranscriptEvent>& events) {
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    // The loop is started before the events are played, and its task stays with the recognizer
    // control until takeEventTask() hands it over below.
    engine.recognizer().runEventLoop(transcriber, engine.captions());
    transcriber->play(events);
    // Waiting on the finish, not just on the playing, is what lets callers check results on the
    // next line. The wait spins the Qt event loop, so the handlers can run on this thread
    // meanwhile.
    QCoro::waitFor(
        RecognizerControl::finishTranscriber(transcriber, engine.recognizer().takeEventTask()));
}

QStringList texts(const CaptionModel& captions) {
    QStringList shown;
    for (const auto& line : captions.lines) {
        // The prefix lets one list comparison check order, text and kind together: a status "x"
        // reads "status: x", a spoken line just "x".
        shown.append((line.isStatus ? QStringLiteral("status: ") : QString()) + line.text);
    }
    return shown;
}

std::string completion(const std::string& content) {
    // The brace depth matters: the extra pair around the message object makes "choices" an array
    // of one object. For content "[]" the body is {"choices":[{"message":{"content":"[]"}}]}.
    return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

class Spine : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so settings, log and clock start afresh.
    // Tests that loop over cases make their own TempHome per case for the same reason. An Engine
    // local to a test is destroyed before this home.
    TempHome home;
};

TEST_F(Spine, EveryEventKindBecomesCaptionLinesInTheRecognizersOrderWithTheirTimes) {
    Engine engine(home.services());
    const Time now = home.clock->wall();
    const Time zero = now - 1000s;
    startAudioAt(engine, zero);
    // Both kinds of timing below are counted from this origin. The word at 1.0 s lands on 10 + 1 =
    // 11 s after zero, and sample 16'000 * 3 on 10 + 3 = 13 s.
    engine.recognizer().setOrigins(16'000 * 10, 0); // the recognizer started 10 s in
    // "pelner" is listed as a variant of Pelnor. "corvella" is not listed at all, so its
    // correction in the last final shows that a near miss of a plain entry is fixed too.
    engine.vocabulary().setGlobalVocabulary(Vocabulary::parse("Pelnor | pelner\nCorvela\n"));

    play(engine,
         {TranscriptEvent::Partial{"first"}, TranscriptEvent::Final{"first line"},
          TranscriptEvent::FinalTimed{"second line", {{"second", 1.0, 1.5}, {"line", 1.5, 2.25}}},
          TranscriptEvent::FinalRange{"third line", 16'000 * 3, 16'000 * 4},
          TranscriptEvent::Status{"[Whisper] ready (en-US)"},
          TranscriptEvent::FinalTimed{"fourth line", {}},
          TranscriptEvent::Final{"pelner meets corvella"}});

    const CaptionModel& captions = engine.captions().captions();
    // The partial "first" leaves no row of its own, because the final that follows takes its
    // place.
    EXPECT_EQ(texts(captions), (QStringList{"first line", "second line", "third line",
                                            "status: [Whisper] ready (en-US)", "fourth line",
                                            "Pelnor meets Corvela"}));
    // Ids 1..5 in order: the status line has none.
    EXPECT_EQ(captions.archive.size(), 5u);
    EXPECT_EQ(captions.archive.at(5), u"Pelnor meets Corvela");

    // A final without timing runs from its first partial to now, read from the wall clock.
    EXPECT_EQ(captions.starts.at(1), now);
    EXPECT_FALSE(captions.spoken.contains(1));
    // Word runs and sample ranges are placed by the sample clock: exact.
    EXPECT_EQ(captions.starts.at(2), zero + 11s);
    // A line's end is the end of its last word: 10 s origin + 2.25 s = 12.25 s. Its start above
    // comes from the first word, 10 s + 1.0 s.
    EXPECT_EQ(captions.times.at(2), zero + 12250ms);
    EXPECT_TRUE(captions.spoken.contains(2));
    EXPECT_EQ(captions.starts.at(3), zero + 13s);
    EXPECT_EQ(captions.times.at(3), zero + 14s);
    EXPECT_TRUE(captions.spoken.contains(3));
    // No runs: only the time every commit gets.
    EXPECT_FALSE(captions.starts.contains(4));
    EXPECT_FALSE(captions.spoken.contains(4));

    // Finals are logged behind "[asr] ", while a status line is logged as it came. A vocabulary
    // fix adds an entry with the text before and after, besides the corrected line itself.
    EXPECT_TRUE(home.hasLogLine("[asr] first line"));
    EXPECT_TRUE(home.hasLogLine("[Whisper] ready (en-US)"));
    EXPECT_TRUE(
        home.hasLogLine("[asr] vocabulary fix: pelner meets corvella -> Pelnor meets Corvela"));
    EXPECT_TRUE(home.hasLogLine("[asr] Pelnor meets Corvela"));
    // The context takes the corrected wording and leaves status lines out, so six rows on screen
    // make five context lines.
    EXPECT_EQ(engine.captions().context(), (QStringList{"first line", "second line", "third line",
                                                        "fourth line", "Pelnor meets Corvela"}));
    // Every final reached the notes engine; the status line did not.
    EXPECT_EQ(engine.notes().notes()->stats().pending, 5u);
}

TEST_F(Spine, ACancelledEventLoopEndsAlthoughItsRecognizerNeitherSpeaksNorStops) {
    Engine engine(home.services());
    // play() is not used here, since it would stop the recognizer and so end the loop by itself.
    // This transcriber stays open, which leaves the cancel as the reason for the loop's end.
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    engine.recognizer().runEventLoop(transcriber, engine.captions());
    transcriber->play({TranscriptEvent::Final{"before the cancel"}});
    // Waiting for the first final proves that the loop is up and handling events, so the cancel
    // meets a loop at work and not one that has yet to start.
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return engine.captions().captions().archive.size() == 1; }));
    const MainTask loop = engine.recognizer().eventTask();
    EXPECT_TRUE(loop.running());
    loop.cancel();
    EXPECT_TRUE(pelnor::test::waitUntil([&] { return !loop.running(); }));
    // What comes after the cancel is not handled.
    transcriber->play({TranscriptEvent::Final{"after the cancel"}});
    // Gives a wrongly delivered event the chance to be handled, as without this pass the count
    // below could hold merely because nothing had run.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.captions().captions().archive.size(), 1u);
}

// The events go straight to the controller because the clock has to move between them. In seconds
// after construction: final at 5, partials at 8 and 10, final at 11, final at 15. The lines
// therefore run 0 to 5, 8 to 11 and 11 to 15.
TEST_F(Spine, AnUntimedFinalRunsFromItsFirstPartialOrElseFromThePreviousFinal) {
    Engine engine(home.services());
    CaptionControl& control = engine.captions();
    const Time built = home.clock->wall();
    home.clock->advance(5s);
    control.handleTranscriptEvent(TranscriptEvent::Final{"no partial before"});
    home.clock->advance(3s);
    control.handleTranscriptEvent(TranscriptEvent::Partial{"second"});
    home.clock->advance(2s);
    control.handleTranscriptEvent(TranscriptEvent::Partial{"second line"});
    home.clock->advance(1s);
    control.handleTranscriptEvent(TranscriptEvent::Final{"second line here"});
    home.clock->advance(4s);
    control.handleTranscriptEvent(TranscriptEvent::Final{"third"});

    const CaptionModel& captions = control.captions();
    // The first final starts where the controller's last final mark was: its construction.
    EXPECT_EQ(captions.starts.at(1), built);
    EXPECT_EQ(captions.times.at(1), built + 5s);
    EXPECT_EQ(captions.starts.at(2), built + 8s);
    EXPECT_EQ(captions.times.at(2), built + 11s);
    // The final at 11 s used up the earlier partial, so the third line has none and falls back to
    // that final's time.
    EXPECT_EQ(captions.starts.at(3), built + 11s);
    EXPECT_EQ(captions.times.at(3), built + 15s);
    // Times taken from the wall clock are estimates, so these lines are not marked as spoken; the
    // first test shows the mark on lines with word runs or sample ranges.
    EXPECT_TRUE(captions.spoken.empty());
}

TEST_F(Spine, PartialsShowAtMostOncePerIntervalAndAFinalDropsAnUnshownOne) {
    Engine engine(home.services());
    CaptionControl& control = engine.captions();
    QSignalSpy redrawn(&engine, &Engine::captionsChanged);
    for (int i = 0; i < 10; ++i) {
        // The texts run from p0 to p9, so the row shown later tells which partial won: the newest
        // at the time of the flush.
        control.handleTranscriptEvent(TranscriptEvent::Partial{QStringLiteral("p%1").arg(i)});
    }
    EXPECT_EQ(home.clock->pending_sleeps(), 1u); // one flush for all ten
    // The first partial is held back as well; nothing is drawn until the interval has passed.
    EXPECT_TRUE(control.captions().lines.empty());
    home.clock->advance(150ms);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !control.captions().lines.empty(); }));
    EXPECT_EQ(texts(control.captions()), QStringList{"p9"});
    EXPECT_TRUE(control.captions().partialActive);
    EXPECT_EQ(redrawn.count(), 1); // one redraw for the ten partials

    control.handleTranscriptEvent(TranscriptEvent::Final{"p9 done"});
    // This partial is still waiting for its flush when the next final comes, and that final has to
    // discard it. Otherwise it would appear as a live row below a line already committed.
    control.handleTranscriptEvent(TranscriptEvent::Partial{"never shown"});
    control.handleTranscriptEvent(TranscriptEvent::Final{"next line"});
    home.clock->advance(150ms);
    // Lets a flush that has come due run, so a leftover partial would show up in the checks below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(control.captions()), (QStringList{"p9 done", "next line"}));
    EXPECT_FALSE(control.captions().partialActive);
}

TEST_F(Spine, TheContextKeepsTheLastTenLinesAndEveryFifthFinalRefreshesTheLiveText) {
    Engine engine(home.services());
    QSignalSpy chunks(&engine, &Engine::kbLiveChunksChanged);
    std::vector<TranscriptEvent> events;
    for (int i = 1; i <= 11; ++i) {
        events.push_back(TranscriptEvent::Final{
            QStringLiteral("line %1 about the quarterly budget review").arg(i)});
    }
    play(engine, events);
    ASSERT_EQ(engine.captions().context().size(), 10);
    EXPECT_EQ(engine.captions().context().front(), u"line 2 about the quarterly budget review");
    // Joins the text of the live chunks, so the search does not depend on which chunk a line
    // landed in.
    const auto liveText = [&] {
        std::string all;
        for (const auto& chunk : engine.knowledge().kb()->live_chunk_list()) {
            all += chunk.text;
        }
        return all;
    };
    // The tenth line is in the live text once both updates are done; the eleventh waits
    // for the fifteenth.
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return liveText().find("line 10 about") != std::string::npos; }));
    // The engine's own count is published separately from the knowledge base's text, so it needs
    // its own wait before the two are compared.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return engine.kbLiveChunks() > 0; }));
    EXPECT_GE(chunks.count(), 1);
    EXPECT_EQ(engine.knowledge().kb()->live_chunks(), engine.kbLiveChunks());
    EXPECT_EQ(liveText().find("line 11 about"), std::string::npos);
}

TEST_F(Spine, FinalLinesReachTheQuestionsEngineAndItsModelOnLoopback) {
    // Declared before the engine and therefore destroyed after it, so the server is still there
    // for whatever the engine sends while shutting down.
    pelnor::test::FakeHttpServer server;
    server.on("POST", "/v1/chat/completions", [](const auto&) {
        // "[]" is well-formed JSON holding no entries: the test is about what is sent, not about
        // what comes back.
        return pelnor::test::FakeHttpServer::Reply{.body = completion("[]")};
    });
    Engine engine(home.services());
    pelnor::LlmConfig config;
    config.baseUrl = server.url() + "/v1";
    config.apiKey = "sk-test";
    config.model = "test-model";
    config.enabled = true;
    config.timeoutSecs = 20;
    auto client = pelnor::LlmClient::create(config, home.clock);
    // The model has to be in place before the tick below, which is what sends the request.
    engine.notes().questions()->set_llm(pelnor::LlmChatModel::wrap(client));

    play(engine, {TranscriptEvent::Final{"Who owns the launch checklist for Friday?"}});
    home.clock->advance(30s);
    (void)engine.notes().questions()->tick().get();
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // Looks at the request body itself, which proves the spoken line went the whole way from event
    // loop to HTTP request.
    EXPECT_NE(requests.back().body.find("Who owns the launch checklist for Friday?"),
              std::string::npos);
}

// Records what the committed lines hand on after the notes feed.
class RecordingFollowUp final : public LineFollowUp {
public:
    // The answer captionCorrectionActive() gives; set it before the line is committed, since the
    // commit decides where the line goes.
    bool active = false;
    std::vector<int> translated;
    std::vector<int> corrected;

    bool captionCorrectionActive() const override { return active; }
    // Just the id is kept, which is enough to tell which route a line took and how often.
    void enqueueTranslation(int id, const QString&, const QStringList&) override {
        translated.push_back(id);
    }
    void correctCaption(int id, const QString&, const QStringList&) override {
        corrected.push_back(id);
    }
};

TEST_F(Spine, ALineWaitsForItsCorrectionOnlyWhenTheCorrectionWillSettleIt) {
    struct Row {
        bool correction;
        bool translate;
        const char* backend;
        bool held;
        bool translated;
        bool corrected;
    };
    // With translation on, the line goes to the translation and not to correctCaption(), even when
    // correction is active. It is held back from the notes when correction is active and
    // translation is either off or done by "gpt". With "apple" translating, it goes to the notes
    // at once.
    const Row rows[] = {
        {false, false, "apple", false, false, false}, {true, false, "apple", true, false, true},
        {true, true, "apple", false, true, false},    {true, true, "gpt", true, true, false},
        {false, true, "gpt", false, true, false},
    };
    for (const Row& row : rows) {
        TempHome rowHome;
        {
            Settings settings(rowHome.settingsFilePath());
            settings.setValue(QStringLiteral("translateEnabled"), row.translate);
            settings.setValue(QStringLiteral("translationBackend"),
                              QString::fromLatin1(row.backend));
            // Written out before the engine is built, because the engine takes its settings from
            // this home.
            settings.sync();
        }
        Engine engine(rowHome.services());
        RecordingFollowUp followUp;
        followUp.active = row.correction;
        engine.captions().setFollowUp(&followUp);
        const int id = engine.captions().commitLine("we ship on friday", std::nullopt, std::nullopt,
                                                    0, true, std::nullopt);
        const auto pending = engine.notes().notes()->stats().pending;
        EXPECT_EQ(engine.captions().pendingAnalysis().contains(id), row.held) << row.backend;
        EXPECT_EQ(pending, row.held ? 0u : 1u) << row.backend;
        // Comparing with a one-element list means that, where true is expected, a line handed on
        // twice fails as well.
        EXPECT_EQ(followUp.translated == std::vector<int>{id}, row.translated) << row.backend;
        EXPECT_EQ(followUp.corrected == std::vector<int>{id}, row.corrected) << row.backend;
        if (row.held) {
            // Releasing is what feeds a held line to the notes: pending goes from 0 to 1 and the
            // id leaves the waiting set.
            engine.captions().releasePendingLine(id);
            EXPECT_FALSE(engine.captions().pendingAnalysis().contains(id));
            EXPECT_EQ(engine.notes().notes()->stats().pending, 1u);
        }
    }
}

TEST_F(Spine, TimeLinksShowTheTranscriptAroundTheirMoment) {
    Engine engine(home.services());
    const Time zero = home.clock->wall() - 1000s;
    startAudioAt(engine, zero);
    play(engine, {TranscriptEvent::FinalRange{"one", 0, 16'000},
                  TranscriptEvent::FinalRange{"two", 16'000 * 60, 16'000 * 61},
                  TranscriptEvent::FinalRange{"three", 16'000 * 120, 16'000 * 121}});
    // A link carries seconds since the epoch. "two" runs from 60 to 61 s after zero, so 60.5 s
    // falls in its middle, and rounding to one decimal in the link cannot push it out.
    const double second =
        std::chrono::duration<double>((zero + 60s).time_since_epoch()).count() + 0.5;
    // The 'f' format is needed because a number of this size would otherwise be written with an
    // exponent.
    ASSERT_TRUE(engine.openTimeLink(QStringLiteral("pelnor://t/%1").arg(second, 0, 'f', 1)));
    const auto& quote = engine.captions().quote();
    ASSERT_TRUE(quote.has_value());
    bool targetIsTwo = false;
    // The quote also holds neighbouring lines, so the check looks for the marked one and does not
    // rely on its position.
    for (const auto& line : quote->lines) {
        targetIsTwo = targetIsTwo || (line.isTarget && line.text == u"two");
    }
    EXPECT_TRUE(targetIsTwo);

    // Links are matched strictly: upper case in scheme or host, another host, letters, a leading
    // space, a query, another scheme and an empty number are all refused.
    for (const char* link :
         {"PELNOR://t/1700000000", "pelnor://T/1700000000", "pelnor://x/1700000000",
          "pelnor://t/abc", "pelnor://t/ 12", "pelnor://t/12?x=1", "https://t/12", "pelnor://t/"}) {
        EXPECT_FALSE(engine.openTimeLink(QString::fromLatin1(link))) << link;
    }
}

TEST_F(Spine, ATimeLinkIntoAGoneTranscriptSaysSoOutsideDemoMode) {
    // The log keeps both languages and the tag in brackets, while the caption row below shows the
    // English part alone.
    const QString gone = QStringLiteral(
        "[笔记/Notes] 这段原话已不在本次会议里 / that part of the transcript is gone");
    for (bool demo : {false, true}) {
        TempHome rowHome;
        if (demo) {
            rowHome.demoLanguage = QStringLiteral("en");
        }
        Engine engine(rowHome.services());
        // True means the link was well formed and dealt with, not that a quote was found. A
        // fraction of a second is accepted.
        EXPECT_TRUE(engine.openTimeLink(QStringLiteral("pelnor://t/1700000000.25")));
        EXPECT_FALSE(engine.captions().quote().has_value());
        EXPECT_TRUE(rowHome.hasLogLine(gone));
        EXPECT_EQ(texts(engine.captions().captions()),
                  demo ? QStringList{}
                       : QStringList{"status: that part of the transcript is gone"});
    }
}

TEST_F(Spine, AFailedSwitchKeepsTheRunningRecognizerAndSaysSo) {
    struct Row {
        bool demo;
        const char* asked;
        bool installed; // a recognizer runs in the box
        bool changes;
    };
    // In order: a switch undone, the same in demo mode, a setting that already names what is
    // running, and no recognizer to fall back on. The last keeps "qwen", since nothing is there to
    // keep running.
    for (const Row& row : {Row{false, "qwen", true, true}, Row{true, "qwen", true, true},
                           Row{false, "apple", true, false}, Row{false, "qwen", false, false}}) {
        TempHome rowHome;
        if (row.demo) {
            rowHome.demoLanguage = QStringLiteral("en");
        }
        {
            Settings settings(rowHome.settingsFilePath());
            settings.setValue(QStringLiteral("engine"), QString::fromLatin1(row.asked));
            settings.setValue(QStringLiteral("language"), QStringLiteral("en-US"));
            settings.sync();
        }
        Engine engine(rowHome.services());
        RecognizerControl& recognizer = engine.recognizer();
        if (row.installed) {
            recognizer.box().install(std::make_shared<ScriptedTranscriber>());
        }
        // Records whisper as the engine in use while the settings hold the one asked for; the call
        // below settles the difference.
        recognizer.setRunning(RecognizerEngine::whisper, QStringLiteral("en-US"));
        recognizer.keepRunningRecognizer(engine.captions());

        const QString said = QStringLiteral(
            "[ASR] 已切回 Whisper，字幕未中断 / kept Whisper running, captions uninterrupted");
        // The running whisper engine goes by the stored name "apple", so asking for "apple" is no
        // change and brings no message.
        const QString engineAfter =
            row.installed ? QStringLiteral("apple") : QString::fromLatin1(row.asked);
        EXPECT_EQ(storedName(engine.recognizerEngine()), engineAfter);
        // The stored setting must follow the engine in use, or the next start would ask again for
        // the one that failed.
        EXPECT_EQ(engine.services().settings->string(QStringLiteral("engine")), engineAfter);
        EXPECT_EQ(rowHome.hasLogLine(said), row.changes);
        // The stored settings of an older installation make the interface Chinese here.
        EXPECT_EQ(texts(engine.captions().captions()),
                  row.changes && !row.demo ? QStringList{"status: " + L10n::text(said)}
                                           : QStringList{});
    }
}

TEST_F(Spine, AProviderThatHangsOrAnswersGarbageHoldsNothingUp) {
    for (bool hangs : {true, false}) {
        TempHome rowHome;
        pelnor::test::FakeHttpServer server;
        pelnor::Promise<void> release;
        // A fallback answers whatever path is asked for, so all of the engine's requests to this
        // provider hang or get the same page that is not JSON.
        server.fallback([&](const auto&) {
            // The wait is bounded so that a test that stops early does not leave the server's
            // handler blocked for good.
            if (hangs) {
                (void)release.future().wait_for(20s);
            }
            return pelnor::test::FakeHttpServer::Reply{.body = "<html>not a model</html>"};
        });
        Services services = rowHome.services();
        test::chooseProvider(services, {.endpoint = test::openAiEndpoint(server)});
        Engine engine(std::move(services));
        engine.start();
        EXPECT_FALSE(engine.aiStatus().isEmpty());
        // In the hanging case the provider has not answered yet, so the return of play() already
        // shows that captions do not wait for it.
        play(engine, {TranscriptEvent::Final{"the budget is approved"}});
        // Beside the AI concern's own status lines, the line is there and reached the notes.
        const CaptionModel& captions = engine.captions().captions();
        ASSERT_FALSE(captions.lines.empty());
        // Status lines may come first, hence back(). They carry no id, which is why the archive
        // below still holds exactly one entry.
        EXPECT_EQ(captions.lines.back().text, u"the budget is approved");
        EXPECT_EQ(captions.archive.size(), 1u);
        // The line waits for its correction only while the request runs; however the request
        // ends, the line reaches the notes as it was heard.
        release.set({});
        EXPECT_TRUE(
            pelnor::test::waitUntil([&] { return engine.notes().notes()->stats().pending == 1u; }));
        EXPECT_EQ(captions.archive.at(1), u"the budget is approved");
        // The startup work has to end by itself in both cases, and it is waited for before the
        // engine goes away.
        EXPECT_TRUE(pelnor::test::waitUntil([&] { return !engine.launchChain().running(); }));
    }
}

TEST_F(Spine, FinalNotesArePublishedUnlessTheirTaskWasCancelled) {
    Engine engine(home.services());
    NotesControl& notes = engine.notes();
    // Without a model the final notes fail; the live document is still taken.
    notes.feedNotesAndQuestions(QStringLiteral("we agreed on the budget"));
    notes.startFinalNotes();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !notes.finalizeTask().running(); }));
    // The failed attempt still publishes something: the notes engine's live document, word for
    // word.
    EXPECT_EQ(notes.notesMarkdown(), QString::fromStdString(notes.notes()->markdown()));

    pelnor::test::FakeHttpServer server;
    pelnor::Promise<void> release;
    server.on("POST", "/v1/chat/completions", [&](const auto&) {
        (void)release.future().wait_for(20s);
        return pelnor::test::FakeHttpServer::Reply{.body = completion("# Final notes")};
    });
    pelnor::LlmConfig config;
    config.baseUrl = server.url() + "/v1";
    config.apiKey = "sk-test";
    config.model = "test-model";
    config.enabled = true;
    config.timeoutSecs = 20;
    notes.notes()->set_llm(pelnor::LlmChatModel::wrap(pelnor::LlmClient::create(config)));
    // Taken after the first attempt, so it holds the live document that a cancelled attempt must
    // leave in place.
    const QString before = notes.notesMarkdown();
    notes.startFinalNotes();
    // The request must have reached the server before the cancel, or the test would cover a task
    // that had not asked for anything yet.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !server.requests().empty(); }));
    // Cancel first, release second: the model's good answer then arrives for a task already
    // cancelled, the one case in which it must be dropped.
    notes.finalizeTask().cancel();
    release.set({});
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !notes.finalizeTask().running(); }));
    EXPECT_EQ(notes.notesMarkdown(), before);
}

} // namespace
} // namespace corvela
