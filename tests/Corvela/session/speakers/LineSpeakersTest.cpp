// Final lines on their way to the captions while the live diarizer hears the session: the
// whole controller, the real diarizer on the tiny generated two-voice model fed espeak-ng
// speech through the capture path, and a recognizer at the platform edge whose events and
// re-recognitions the test scripts. Only the clock is the test's.
#include "session/Engine.h"

#include "languages/L10n.h"
#include "settings/Settings.h"

#include "ScriptedTranscriber.h"
#include "SpokenVoices.h"
#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::ScriptedTranscriber;
using test::TempHome;
using test::Voice;
using Segment = SpeakerDiarizer::Segment;
using Part = LineSpeakerSteps::Part;
using Time = std::chrono::system_clock::time_point;

constexpr std::int64_t kRate = test::kVoiceRate;
constexpr std::int64_t kBuffer = kRate / 10;

double seconds(std::int64_t position) {
    return static_cast<double>(position) / kRate;
}

// One utterance as it was captured: its sample positions and the wall-clock times of its
// first and last sample.
struct Heard {
    SampleRange range;
    Time from;
    Time to;
};

// A committed line and the speaker it carries.
struct Committed {
    QString text;
    std::optional<int> speaker;
    bool operator==(const Committed&) const = default;
};

void PrintTo(const Committed& line, std::ostream* out) {
    *out << '"' << line.text.toStdString() << "\" S" << line.speaker.value_or(0);
}

class LineSpeakers : public ::testing::Test {
protected:
    void SetUp() override {
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         ModelStore::sortformerPath().toStdString());
        engine.emplace(home.services());
        engine->speakers().applySpeakerSettings();
        ASSERT_TRUE(
            pelnor::test::waitUntil([&] { return !engine->speakers().loadTask().running(); }));
        ASSERT_TRUE(engine->speakers().speakerTagger());
        // The fixture runs the clock ahead of real time while it waits for an answer, so the
        // speed watch would judge the model's steps by those seconds and stop it on a loaded
        // machine; patience also lets a line's answer wait for the model however slow it is.
        // Tests of the live answer's short wait turn it off.
        engine->speakers().speakerTagger()->setPatient(true);
        // As at a session's start: speaker state emptied, capture feeding the diarizer, and a
        // recognizer in the box whose sample zero is the session's first sample.
        engine->session().setEventActive(true);
        engine->speakers().resetSession();
        engine->audio().startAudio();
        ASSERT_EQ(engine->audio().diarizer(), engine->speakers().speakerTagger());
        engine->recognizer().box().install(transcriber);
        engine->recognizer().setOrigins(0, 0);
        silence(0.5);
    }
    void TearDown() override {
        settle();
        engine.reset();
        std::filesystem::remove_all(ModelStore::modelsFolder().toStdString());
    }

    // Hands the samples to the capture path in 0.1 s buffers, the clock moving with them.
    void capture(const std::vector<float>& samples) {
        for (std::size_t at = 0; at < samples.size(); at += kBuffer) {
            const std::size_t n = std::min<std::size_t>(kBuffer, samples.size() - at);
            std::vector<float> part(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                    samples.begin() + static_cast<std::ptrdiff_t>(at + n));
            home.clock->advance(
                std::chrono::microseconds(static_cast<long long>(n) * 1'000'000 / kRate));
            engine->audio().deliverAudio(
                std::make_shared<PcmBuffer>(PcmBuffer{static_cast<double>(kRate), 1, part}), part);
            captured += static_cast<std::int64_t>(n);
        }
    }
    void silence(double secondsOf) {
        capture(std::vector<float>(static_cast<std::size_t>(secondsOf * kRate), 0.0F));
    }
    Heard say(Voice voice, const QString& text) {
        const auto samples = test::spokenSamples(dir, voice, text);
        EXPECT_FALSE(samples.empty());
        Heard heard{{captured, 0}, home.clock->wall(), {}};
        capture(samples);
        heard.range.end = captured;
        heard.to = home.clock->wall();
        silence(0.8);
        return heard;
    }

    // The diarizer's speakers of `range` once its model has finalized the range's end. The
    // model runs at the machine's pace, and a patient answer that ran out of patience first
    // would cover only the start of the range, so the wait is on the model itself, in real
    // time: its steps never wait on the clock, and a clock run ahead meanwhile would make them
    // look slow to the speed watch. The model keeps what it finalized, so the question (asked
    // off the main thread, as an answer may wait for the model) and the controller's own are
    // answered at once afterwards. The clock moves on while the answer is awaited and back
    // afterwards, so that the wall clock stays in step with the captured samples.
    std::vector<Segment> reached(SampleRange range) {
        silence(1.5);
        auto diarizer = engine->speakers().speakerTagger();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (diarizer->finalizedPosition() < range.end &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_GE(diarizer->finalizedPosition(), range.end);
        const Time now = home.clock->wall();
        auto asked = std::async(std::launch::async, [diarizer, range] {
            return diarizer->lineSpeakers(range.start, range.end);
        });
        while (asked.wait_for(5ms) != std::future_status::ready) {
            home.clock->advance(200ms);
        }
        home.clock->set(now);
        return asked.get();
    }
    int speakerOf(SampleRange range) {
        const auto speaker = LineSpeakerSteps::dominantSpeaker(reached(range));
        EXPECT_TRUE(speaker);
        return speaker.value_or(0);
    }

    // Hands the events to the spine as if they came now; the wall clock is set to the moment
    // each came at, when given.
    void hear(const TranscriptEvent& event, std::optional<Time> at = std::nullopt) {
        if (at) {
            home.clock->set(*at);
        }
        engine->captions().handleTranscriptEvent(event);
    }

    // Waits until the lines waiting for the diarizer are committed and their speakers known.
    void settle() {
        ASSERT_TRUE(pelnor::test::waitUntil([&] {
            home.clock->advance(20ms);
            return !engine->captions().commitChain().running() &&
                   engine->lineSpeakers().laterWork().empty() &&
                   engine->speakers().voiceWork().empty();
        }));
        QCoreApplication::processEvents();
    }

    std::vector<Committed> committed() {
        const CaptionModel& captions = engine->captions().captions();
        std::vector<Committed> lines;
        for (const auto& [id, text] : captions.archive) {
            const auto speaker = captions.speakers.find(id);
            lines.push_back({text, speaker == captions.speakers.end()
                                       ? std::nullopt
                                       : std::optional(speaker->second)});
        }
        return lines;
    }
    const CaptionModel& captions() { return engine->captions().captions(); }

    TempHome home;
    QTemporaryDir dir;
    std::optional<Engine> engine;
    std::shared_ptr<ScriptedTranscriber> transcriber = std::make_shared<ScriptedTranscriber>();
    std::int64_t captured = 0;
};

TEST_F(LineSpeakers, PlainFinalsWaitForTheirSpeakersAndKeepTheRecognizersOrder) {
    const Heard ann = say(Voice::plain, QStringLiteral("We should ship the release on Friday."));
    const Heard bo = say(Voice::toned, QStringLiteral("I think the tests need another day."));
    const int a = speakerOf(ann.range);
    const int b = speakerOf(bo.range);
    ASSERT_NE(a, b);

    hear(TranscriptEvent::Partial{"we should"}, ann.from);
    hear(TranscriptEvent::Final{"we should ship the release on friday"}, ann.to);
    hear(TranscriptEvent::Partial{"i think"}, bo.from);
    hear(TranscriptEvent::Final{"i think the tests need another day"}, bo.to);
    settle();

    EXPECT_EQ(committed(), (std::vector<Committed>{{"we should ship the release on friday", a},
                                                   {"i think the tests need another day", b}}));
    // The wall-clock span gives the times; the diarizer's range serves the decision.
    EXPECT_EQ(captions().starts.at(1), ann.from);
    EXPECT_FALSE(captions().spoken.contains(1));
    EXPECT_TRUE(engine->speakers().lineAudio().contains(1));
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[asr] ") + captions().speakerName(b) +
                                QStringLiteral(": i think the tests need another day")));
}

// A word-timed final that comes without runs (a recognizer's last words as the meeting ends)
// goes as a plain one: after the line still waiting for its speaker, with a speaker of its own.
TEST_F(LineSpeakers, AWordTimedFinalWithoutRunsStaysBehindTheLineWaitingForItsSpeaker) {
    // Each line ends where the capture does, and the main loop does not run in between: the
    // diarizer's answer for the first line cannot be in when the second comes.
    const auto spoken = [&](Voice voice, const QString& text) {
        const std::int64_t start = captured;
        capture(test::spokenSamples(dir, voice, text));
        return SampleRange{start, captured};
    };
    hear(TranscriptEvent::Partial{"we should"});
    const SampleRange ann =
        spoken(Voice::plain, QStringLiteral("We should ship the release on Friday."));
    hear(TranscriptEvent::Final{"we should ship the release on friday"});
    silence(0.8);
    hear(TranscriptEvent::Partial{"i think"});
    const SampleRange bo =
        spoken(Voice::toned, QStringLiteral("I think the tests need another day."));
    hear(TranscriptEvent::FinalTimed{"i think the tests need another day", {}});
    ASSERT_EQ(committed(), std::vector<Committed>{}) << "the second waits behind the first";

    const int a = speakerOf(ann);
    const int b = speakerOf(bo);
    ASSERT_NE(a, b);
    settle();
    EXPECT_EQ(committed(), (std::vector<Committed>{{"we should ship the release on friday", a},
                                                   {"i think the tests need another day", b}}));
}

TEST_F(LineSpeakers, AWordTimedLineIsCutWhereTheSpeakerChanges) {
    const Heard ann = say(Voice::plain, QStringLiteral("We should ship the release on Friday."));
    const Heard bo = say(Voice::toned, QStringLiteral("I think the tests need another day."));
    const int a = speakerOf(ann.range);
    const int b = speakerOf(bo.range);
    ASSERT_NE(a, b);
    auto run = [](const char* text, std::int64_t from, std::int64_t to) {
        return TimedRun{QString::fromUtf8(text), seconds(from), seconds(to)};
    };
    const std::int64_t annMiddle = (ann.range.start + ann.range.end) / 2;
    const std::int64_t boMiddle = (bo.range.start + bo.range.end) / 2;

    // Both voices in one line: two lines, each placed by the sample clock.
    hear(TranscriptEvent::FinalTimed{
        "We should ship the release on Friday. I think the tests need another day.",
        {run("We should ship", ann.range.start, annMiddle),
         run(" the release on Friday.", annMiddle, ann.range.end),
         run(" I think the tests", bo.range.start, boMiddle),
         run(" need another day.", boMiddle, bo.range.end)}});
    // One voice only: the line stays whole.
    hear(TranscriptEvent::FinalTimed{"I think the tests need another day.",
                                     {run("I think the tests", bo.range.start, boMiddle),
                                      run(" need another day.", boMiddle, bo.range.end)}});
    settle();

    EXPECT_EQ(committed(), (std::vector<Committed>{{"We should ship the release on Friday.", a},
                                                   {"I think the tests need another day.", b},
                                                   {"I think the tests need another day.", b}}));
    EXPECT_TRUE(
        home.hasLogLine(QStringLiteral("[speaker] split line into 2: S%1/S%2").arg(a).arg(b)));
    // Each part starts where its voice does.
    EXPECT_TRUE(captions().spoken.contains(2));
    EXPECT_EQ(captions().starts.at(2), engine->audio().audioClock().date(bo.range.start));
    // Each part had its speaker decision, with its own audio.
    EXPECT_EQ(engine->speakers().lineAudio().at(2), (SampleRange{bo.range.start, bo.range.end}));
}

TEST_F(LineSpeakers, ARangedLineOfAFastRecognizerIsRecognizedAgainPartByPart) {
    const Heard ann = say(Voice::plain, QStringLiteral("We should ship the release on Friday."));
    const Heard bo = say(Voice::toned, QStringLiteral("I think the tests need another day."));
    const int a = speakerOf(ann.range);
    const int b = speakerOf(bo.range);
    ASSERT_NE(a, b);
    const TranscriptEvent both = TranscriptEvent::FinalRange{"ship it friday i think another day",
                                                             ann.range.start, bo.range.end};
    // The voice that spoke most of the line, gap included.
    const int most =
        LineSpeakerSteps::dominantSpeaker(reached({ann.range.start, bo.range.end})).value_or(0);

    struct Case {
        const char* name;
        std::optional<double> factor;
        std::deque<std::optional<QString>> answers;
        std::vector<Committed> lines;
        std::size_t clips;
    };
    const Case cases[] = {
        {"twice as fast as speech: each voice recognized again",
         0.5,
         {QStringLiteral("Ship it on Friday."), QStringLiteral("I think another day.")},
         {{"Ship it on Friday.", a}, {"I think another day.", b}},
         2},
        {"no speed reported counts as fast",
         std::nullopt,
         {QStringLiteral("Ship it on Friday."), QStringLiteral("I think another day.")},
         {{"Ship it on Friday.", a}, {"I think another day.", b}},
         2},
        {"one part heard again: the line stays whole, with that part's speaker",
         0.2,
         {QString(), QStringLiteral("I think another day.")},
         {{"ship it friday i think another day", b}},
         2},
        {"nothing heard again: whole, with the first voice",
         0.2,
         {std::nullopt, std::nullopt},
         {{"ship it friday i think another day", a}},
         2},
        {"too slow to recognize again: committed at once, its speaker given later",
         0.51,
         {},
         {{"ship it friday i think another day", most}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = captions().nextId;
        transcriber->factor = c.factor;
        transcriber->answers = c.answers;
        transcriber->clips.clear();
        hear(both);
        settle();
        std::vector<Committed> added = committed();
        added.erase(added.begin(), added.end() - (captions().nextId - before));
        EXPECT_EQ(added, c.lines);
        EXPECT_EQ(transcriber->clips.size(), c.clips);
        EXPECT_TRUE(engine->speakers().lineAudio().contains(before));
        // Every line is placed exactly on the session's time line.
        EXPECT_TRUE(captions().spoken.contains(before));
    }
    EXPECT_EQ(
        home.logLines(QStringLiteral("[speaker] re-transcribed 2 parts: S%1/S%2").arg(a).arg(b))
            .size(),
        2);
    EXPECT_FALSE(engine->lineSpeakers().warnedSlowDevice());
}

TEST_F(LineSpeakers, ARecognizerSlowerThanSpeechIsReportedOnceInTheControllersLife) {
    // The last line lies beyond the capture: only the live answer's short wait lets it go.
    engine->speakers().speakerTagger()->setPatient(false);
    const Heard ann = say(Voice::plain, QStringLiteral("We should ship the release on Friday."));
    const int a = speakerOf(ann.range);
    auto statusLines = [&] {
        return std::ranges::count_if(captions().lines, [](const CaptionLine& line) {
            return line.isStatus && line.text.contains(u"× real time");
        });
    };
    for (const double factor : {1.0, 1.01, 2.5}) {
        transcriber->factor = factor;
        hear(TranscriptEvent::FinalRange{"ship it", ann.range.start, ann.range.end});
    }
    settle();
    EXPECT_EQ(home.logLines(QStringLiteral("[asr] recognition at")),
              QStringList{QStringLiteral("[asr] recognition at 1.0x real time on this device")});
    EXPECT_EQ(statusLines(), 1);
    EXPECT_TRUE(engine->lineSpeakers().warnedSlowDevice());
    // None waited to be recognized again; each got its speaker afterwards.
    EXPECT_TRUE(transcriber->clips.empty());
    EXPECT_EQ(committed(), (std::vector<Committed>(3, {"ship it", a})));

    // A new session does not give the warning again.
    engine->session().resetSession();
    hear(TranscriptEvent::FinalRange{"ship it", captured, captured + kRate});
    settle();
    EXPECT_EQ(home.logLines(QStringLiteral("[asr] recognition at")).size(), 1);
}

// A ranged line that cannot wait for its speaker where it came (a recognizer slower than
// half of real time) or that came as the recognizer stopped, at a meeting's end, still comes
// after the line ahead of it that waits for its speaker.
TEST_F(LineSpeakers, ALineThatCannotWaitStillComesAfterTheLineWaitingForItsSpeaker) {
    struct Said {
        Heard plain;
        Heard toned;
    };
    const Said first{say(Voice::plain, QStringLiteral("We should ship the release on Friday.")),
                     say(Voice::toned, QStringLiteral("I think the tests need another day."))};
    const Said second{say(Voice::plain, QStringLiteral("Then we ship it on Monday morning.")),
                      say(Voice::toned, QStringLiteral("Monday works for the whole team."))};
    const int a = speakerOf(second.plain.range);
    const int b = speakerOf(second.toned.range);
    ASSERT_NE(a, b);
    transcriber->factor = 0.9;
    std::vector<Committed> expected;
    for (const bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "the recognizer stops" : "a slow recognizer");
        const Said& said = stopping ? second : first;
        const QString waiting =
            stopping ? "then we ship it on monday morning" : "we should ship the release on friday";
        const QString ranged =
            stopping ? "monday works for the whole team" : "i think the tests need another day";
        hear(TranscriptEvent::Final{waiting}, said.plain.to);
        if (stopping) {
            (void)engine->recognizer().box().take();
        }
        hear(TranscriptEvent::FinalRange{ranged, said.toned.range.start, said.toned.range.end},
             said.toned.to);
        settle();
        expected.push_back({waiting, a});
        expected.push_back({ranged, b});
        EXPECT_EQ(committed(), expected);
    }
    EXPECT_TRUE(transcriber->clips.empty()) << "none is recognized again";
}

TEST_F(LineSpeakers, ALineTheDiarizerAnswersAfterAResetNeverLandsInTheNewSession) {
    engine->speakers().speakerTagger()->setPatient(false);
    // The lines end where the capture does, so the diarizer's model cannot have reached their
    // ends: every answer is still on its way when the session is reset.
    hear(TranscriptEvent::Partial{"we should"});
    const std::int64_t start = captured;
    capture(test::spokenSamples(dir, Voice::plain,
                                QStringLiteral("We should ship the release on Friday.")));
    hear(TranscriptEvent::Final{"we should ship the release on friday"});
    transcriber->factor = 0.1;
    hear(TranscriptEvent::FinalRange{"ship the release", start, captured});
    transcriber->factor = 0.9;
    hear(TranscriptEvent::FinalRange{"on friday", start, captured});
    // None is in: the line that cannot wait still comes after the two that wait.
    ASSERT_EQ(committed(), std::vector<Committed>{});
    engine->session().resetSession();
    hear(TranscriptEvent::Final{"a new meeting begins"});
    settle();

    EXPECT_EQ(committed(), (std::vector<Committed>{{"a new meeting begins", std::nullopt}}));
    EXPECT_EQ(home.logLines(QStringLiteral("[speaker] a line of the previous session")),
              (QStringList{QStringLiteral("[speaker] a line of the previous session came back "
                                          "after the reset and is dropped: we should ship the "
                                          "release on friday"),
                           QStringLiteral("[speaker] a line of the previous session came back "
                                          "after the reset and is dropped: ship the release"),
                           QStringLiteral("[speaker] a line of the previous session came back "
                                          "after the reset and is dropped: on friday")}));
    EXPECT_TRUE(transcriber->clips.empty());
}

TEST_F(LineSpeakers, CommittedLinesWithASpeakerAndARangeKeepTheirAudioForTheNewest600) {
    // A speaker number of 0 is none: no speaker, no decision.
    const int none = engine->captions().commitLine(QStringLiteral("hm"), 0, SampleRange{0, 16'000},
                                                   0, true, std::nullopt);
    EXPECT_FALSE(captions().speakers.contains(none));
    EXPECT_FALSE(engine->speakers().lineAudio().contains(none));

    std::vector<int> ids;
    for (int i = 0; i < 601; ++i) {
        ids.push_back(engine->captions().commitLine(
            QStringLiteral("line"), 1, SampleRange{i * 100, i * 100 + 50}, 0, true, std::nullopt));
    }
    const auto& audio = engine->speakers().lineAudio();
    EXPECT_EQ(audio.size(), 401u);
    EXPECT_EQ(audio.begin()->first, ids[200]);
    EXPECT_EQ(audio.at(ids[600]), (SampleRange{60'000, 60'050}));
}

TEST(LineSpeakerParts, TheDominantSpeakerHasTheMostSamplesInAll) {
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        std::optional<int> speaker;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"two short stretches outweigh one long one",
         {{0, 8'000, 1}, {8'000, 20'000, 2}, {20'000, 28'000, 1}},
         1},
        {"one long stretch outweighs two short ones",
         {{0, 5'000, 1}, {5'000, 17'000, 2}, {17'000, 22'000, 1}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineSpeakerSteps::dominantSpeaker(c.segments), c.speaker);
    }
}

TEST(LineSpeakerParts, TimedRunsGoToTheSegmentThatHoldsTheirMiddle) {
    const std::vector<Segment> ab{{16'000, 32'000, 1}, {32'000, 48'000, 2}};
    const std::vector<Segment> aba{{16'000, 32'000, 1}, {32'000, 48'000, 2}, {48'000, 64'000, 1}};
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        std::vector<TimedRun> runs;
        std::vector<Part> parts;
    };
    // Run times are seconds from the recognizer's first sample, which is diarizer position
    // 16,000 here.
    const Case cases[] = {
        {"A, B, A give three parts",
         aba,
         {{" one", 0.0, 0.9}, {" two", 1.1, 1.9}, {" three", 2.1, 2.9}},
         {{"one", 1, {16'000, 30'400}},
          {"two", 2, {33'600, 46'400}},
          {"three", 1, {49'600, 62'400}}}},
        {"A, A, B give two, the first joined without a separator",
         ab,
         {{"one", 0.0, 0.4}, {"two", 0.5, 0.9}, {" three", 1.1, 1.9}},
         {{"onetwo", 1, {16'000, 30'400}}, {"three", 2, {33'600, 46'400}}}},
        {"a middle in no segment takes the last segment's speaker",
         ab,
         {{"one", 0.0, 0.9}, {" two", 2.5, 3.5}},
         {{"one", 1, {16'000, 30'400}}, {"two", 2, {56'000, 72'000}}}},
        {"a middle on a boundary belongs to the segment it begins",
         ab,
         {{"one", 0.0, 0.9}, {" two", 0.9, 1.1}},
         {{"one", 1, {16'000, 30'400}}, {"two", 2, {30'400, 33'600}}}},
        {"parts of blanks only are dropped", ab, {{" ", 0.0, 0.9}, {"  ", 1.1, 1.9}}, {}},
        {"a run without finite times stays with the words before it",
         ab,
         {{"one", 0.0, 0.9}, {" and", std::nan(""), 1.0}, {" two", 1.1, 1.9}},
         {{"one and", 1, {16'000, 30'400}}, {"two", 2, {33'600, 46'400}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineSpeakerSteps::splitRuns(c.segments, c.runs, 16'000), c.parts);
    }
    EXPECT_EQ(LineSpeakerSteps::partLabels({{"x", 2, {}}, {"y", 101, {}}}), u"S2/S101");
}

} // namespace
} // namespace corvela
