/*
 * Runs the recognizer against a fake speech platform, from locale matching and model download
 * through feeding audio to the ways of ending. Tests inject results or failures on the fake
 * transcriber and inspect what reached the fake analyzer. Events are read through fixture helpers
 * that remember past and unfinished reads per recognizer. Stop and finish are told apart by the
 * fake clock: stop gives the analyzer four seconds before it cancels, while finish waits without a
 * limit.
 */
#include "recognition/WhisperRecognizer.h"

#include "FakeClock.h"
#include "SpinUntil.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using pelnor::test::spinUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Event = TranscriptEvent;

TranscriptionResult volatileResult(QString text) {
    return {.runs = {{.text = std::move(text)}}, .isFinal = false};
}

TranscriptionResult finalResult(std::vector<TranscriptionRun> runs) {
    return {.runs = std::move(runs), .isFinal = true};
}

std::shared_ptr<const PcmBuffer> buffer(double sampleRate, std::uint32_t channels,
                                        std::size_t frames) {
    PcmBuffer made{.sampleRate = sampleRate, .channels = channels};
    // Samples of the channels share one array, so its size is frames times channels: 4800 stereo
    // frames take 9600 values.
    made.samples.resize(frames * channels);
    for (std::size_t i = 0; i < made.samples.size(); ++i) {
        made.samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
    }
    return std::make_shared<const PcmBuffer>(std::move(made));
}

class WhisperRecognizerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The default locale belongs to the whole process, and some tests change it. Without this
        // reset the change would leak into later tests.
        QLocale::setDefault(QLocale::system());
        // Wakes the stop races' clock sleeps that lost, so no continuation outlives the test.
        clock->advance(10s);
    }

    // Takes the platform that the fixture holds at the time of the call, so a test can exchange it
    // first.
    std::shared_ptr<WhisperRecognizer> make() {
        return std::make_shared<WhisperRecognizer>(platform, clock);
    }

    std::shared_ptr<WhisperRecognizer> started(QStringList hotwords = {}) {
        auto subject = make();
        const auto result = QCoro::waitFor(subject->start("en-US", std::move(hotwords)));
        EXPECT_TRUE(result);
        return subject;
    }

    // The newest analyzer. After a second start this no longer refers to the first recognizer's
    // one.
    std::shared_ptr<FakeSpeechAnalyzerPlatform::Analyzer> analyzer() const {
        return platform->analyzers().back();
    }

    // Events in order as they come; waits until `count` are there (or 10 s have passed).
    std::vector<Event> events(WhisperRecognizer& subject, std::size_t count) {
        // Events read by earlier calls are kept, so the count covers everything since the
        // recognizer was made and not just the new ones. Asking for 2 after having read 1 waits
        // for a single further event.
        auto& seen = received[&subject];
        while (seen.size() < count) {
            // A read that timed out stays here for the next call. Starting a new one instead would
            // let the abandoned read swallow the next event.
            auto& pending = pendingReads[&subject];
            if (!pending) {
                pending = subject.events()->next();
            }
            if (!pending->wait_for(10s)) {
                break;
            }
            const auto event = pending->get().value();
            pending.reset();
            if (!event) {
                break;
            }
            seen.push_back(*event);
        }
        return seen;
    }

    // Whether the event stream has ended, after everything read so far.
    bool streamEnded(WhisperRecognizer& subject) {
        // Continues a read left over from events(), for the same reason. An event that arrives in
        // place of the end makes this false, so a surplus event fails the test.
        auto& pending = pendingReads[&subject];
        if (!pending) {
            pending = subject.events()->next();
        }
        return pending->wait_for(10s) && !pending->get().value().has_value();
    }

    // Every buffer the analyzer has been given so far.
    std::vector<std::shared_ptr<const PcmBuffer>> analyzed() const {
        std::vector<std::shared_ptr<const PcmBuffer>> out;
        // Reading takes the buffers out of the input, so a later call reports just those fed
        // since.
        while (auto next = analyzer()->input->tryNext()) {
            out.push_back(*next);
        }
        return out;
    }

    std::shared_ptr<FakeSpeechAnalyzerPlatform> platform =
        std::make_shared<FakeSpeechAnalyzerPlatform>();
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    // The key is the recognizer's address. A recognizer must outlive the use of its entries, or a
    // new one at the same address would inherit them.
    std::map<const void*, std::vector<Event>> received;
    std::map<const void*, std::optional<pelnor::Future<std::optional<Event>>>> pendingReads;
};

TEST_F(WhisperRecognizerTest, LocaleMatching) {
    QLocale::setDefault(QLocale("zh_CN"));
    platform->supported = {"en-US", "zh_CN", "de"};
    platform->installed = {"en-US", "zh-CN"};
    struct Case {
        const char* language;
        bool supported;
        bool installed;
    };
    // Dash and underscore are equal, and a matching language is enough: "en-GB" is served by
    // "en-US" and "zh-Hant-TW" by the Chinese entry. "de-AT" finds "de" among the supported
    // locales but nothing among the installed ones. "x" and "123-US" match nothing.
    const std::vector<Case> cases{
        {"", true, false}, // supported: the user's locale; installed: the empty identifier
        {"en-US", true, true},   {"en_US", true, true},      {"zh_CN", true, true},
        {"en-GB", true, true},   {"zh-Hant-TW", true, true}, {"de-AT", true, false},
        {"fr-FR", false, false}, {"x", false, false},        {"123-US", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhisperRecognizer::isSupported(*platform, c.language), c.supported) << c.language;
        EXPECT_EQ(WhisperRecognizer::isInstalled(*platform, c.language), c.installed) << c.language;
    }
    // The empty identifier stands for the user's locale in this check, so it turns unsupported
    // once that locale is French.
    QLocale::setDefault(QLocale("fr_FR"));
    EXPECT_FALSE(WhisperRecognizer::isSupported(*platform, ""));
}

TEST_F(WhisperRecognizerTest, StartPreparesAssetsThenRunsTheAnalyzer) {
    platform->assetsMissing = true;
    auto subject = started({"Pelnor", "Kubernetes", "Pelnor"});

    EXPECT_EQ(platform->downloads(), 1);
    const auto transcriber = platform->transcribers().at(0);
    EXPECT_EQ(transcriber->locale(), "en-US");
    // Volatile results are the source of Partial events, and time ranges are what FinalTimed
    // events are built from.
    EXPECT_EQ(transcriber->options(),
              (SpeechTranscriber::Options{.volatileResults = true, .audioTimeRange = true}));
    EXPECT_EQ(analyzer()->transcriber, transcriber);
    // Hot words reach the analyzer in their given order with the duplicate still in place.
    EXPECT_EQ(analyzer()->context, (QStringList{"Pelnor", "Kubernetes", "Pelnor"}));
    ASSERT_NE(analyzer()->input, nullptr);
    EXPECT_EQ(events(*subject, 2),
              (std::vector<Event>{Event::Status{QString::fromUtf8(
                                      "[Whisper] 正在下载 en-US 语音模型… / downloading "
                                      "model")},
                                  Event::Status{"[Whisper] ready (en-US)"}}));
    QCoro::waitFor(subject->stop());
}

TEST_F(WhisperRecognizerTest, StartWithAssetsPresentAndARejectedContext) {
    // A rejected context does not fail the start, and no status tells of it. The ready line is the
    // first event.
    platform->contextError = "no context";
    auto subject = started({"Pelnor"});
    EXPECT_EQ(platform->downloads(), 0);
    EXPECT_EQ(analyzer()->context, QStringList{"Pelnor"});
    EXPECT_EQ(events(*subject, 1), std::vector<Event>{Event::Status{"[Whisper] ready (en-US)"}});
    QCoro::waitFor(subject->stop());

    // Uses the same platform, so analyzer() now means the second recognizer's analyzer.
    auto quiet = started();
    EXPECT_FALSE(analyzer()->context.has_value()) << "no hot words, no context";
    QCoro::waitFor(quiet->stop());
}

TEST_F(WhisperRecognizerTest, StartOnTheUsersLocale) {
    QLocale::setDefault(QLocale("de_DE"));
    auto subject = make();
    ASSERT_TRUE(QCoro::waitFor(subject->start("", {})));
    // Qt's "de_DE" becomes "de-DE" before it reaches the platform, and the ready line shows that
    // form too.
    EXPECT_EQ(platform->transcribers().at(0)->locale(), "de-DE");
    EXPECT_EQ(events(*subject, 1), std::vector<Event>{Event::Status{"[Whisper] ready (de-DE)"}});
    QCoro::waitFor(subject->stop());
}

TEST_F(WhisperRecognizerTest, StartFailuresPassThePlatformsError) {
    struct Case {
        const char* name;
        // Points to the platform's error field for the step that should fail, so one loop can
        // cover the three steps.
        std::optional<QString> FakeSpeechAnalyzerPlatform::* field;
        std::vector<Event> before;
    };
    const Event downloading{
        Event::Status{QString::fromUtf8("[Whisper] 正在下载 en-US 语音模型… / downloading model")}};
    // A failing request comes before any download, so no event precedes it. The other two fail
    // after the downloading line has gone out. None of them sends a ready line.
    const std::vector<Case> cases{
        {"request", &FakeSpeechAnalyzerPlatform::assetRequestError, {}},
        {"download", &FakeSpeechAnalyzerPlatform::downloadError, {downloading}},
        {"start", &FakeSpeechAnalyzerPlatform::startError, {downloading}},
    };
    // Kept to the end: the event reads are kept per recognizer.
    std::vector<std::shared_ptr<WhisperRecognizer>> subjects;
    for (const Case& c : cases) {
        // A new platform per case, because the error set for one step would otherwise still be
        // there in the next case.
        platform = std::make_shared<FakeSpeechAnalyzerPlatform>();
        platform->assetsMissing = true;
        (*platform).*c.field = QString("it broke: ") + c.name;
        auto subject = subjects.emplace_back(make());
        const auto result = QCoro::waitFor(subject->start("en-US", {}));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind(), TranscriberError::Kind::Engine) << c.name;
        EXPECT_EQ(result.error().description(), QString("it broke: ") + c.name);
        QCoro::waitFor(subject->stop());
        // Asks for one event more than expected, so that a surplus one would show up. Normally the
        // end of the stream stops the wait, and a stop after a failed start must still bring that
        // end.
        EXPECT_EQ(events(*subject, c.before.size() + 1), c.before) << c.name;
        EXPECT_TRUE(streamEnded(*subject)) << c.name;
    }
}

TEST_F(WhisperRecognizerTest, ResultsBecomeEvents) {
    auto subject = started();
    auto results = platform->transcribers().at(0)->results();
    // Blank text produces no event, neither here nor in the blank final result further down.
    results->yield(volatileResult(" \t "));
    // Trimming touches just the two ends. The line break inside stays.
    results->yield(volatileResult("  hello\n there "));
    results->yield(finalResult({{.text = " Hello there. "}}));
    // The runs join to " Hello  there." and are then trimmed. The blank run adds its space to the
    // text but gets no entry in the word list, and the listed words keep their leading spaces.
    results->yield(finalResult({{.text = " Hello", .range = {{0.5, 0.9}}},
                                {.text = " ", .range = {{0.9, 1.0}}},
                                {.text = " there.", .range = {{1.0, 1.4}}}}));
    // Here the blank run is the one with a range. That does not make the result timed, so a plain
    // Final follows, with three spaces from joining the runs.
    results->yield(finalResult({{.text = " Good", .range = {}},
                                {.text = "  ", .range = {{1.0, 1.1}}},
                                {.text = " night"}}));
    results->yield(finalResult({{.text = "   "}}));
    results->yield(volatileResult("last"));
    const std::vector<Event> expected{
        Event::Status{"[Whisper] ready (en-US)"},
        Event::Partial{"hello\n there"},
        Event::Final{"Hello there."},
        Event::FinalTimed{"Hello  there.", {{" Hello", 0.5, 0.9}, {" there.", 1.0, 1.4}}},
        Event::Final{"Good   night"},
        Event::Partial{"last"},
    };
    EXPECT_EQ(events(*subject, expected.size()), expected);
    QCoro::waitFor(subject->stop());
    EXPECT_TRUE(streamEnded(*subject));
}

TEST_F(WhisperRecognizerTest, AResultsFailureIsOneStatusAndEndsTheLoop) {
    auto subject = started();
    auto results = platform->transcribers().at(0)->results();
    results->yield(volatileResult("before"));
    results->fail("the model went away");
    // Comes after the failure and must not appear, because the reading of results has ended.
    results->yield(volatileResult("after"));
    EXPECT_EQ(
        events(*subject, 3),
        (std::vector<Event>{Event::Status{"[Whisper] ready (en-US)"}, Event::Partial{"before"},
                            Event::Status{"[Whisper] the model went away"}}));
    subject->feed(buffer(16000, 1, 160), {});
    EXPECT_EQ(analyzed().size(), 1u) << "audio is still accepted";
    QCoro::waitFor(subject->stop());
    EXPECT_TRUE(streamEnded(*subject));
    EXPECT_EQ(received[subject.get()].size(), 3u);
}

TEST_F(WhisperRecognizerTest, FeedHandsOverOrConvertsBuffers) {
    auto subject = make();
    // The analyzer has no input yet, so this buffer is dropped and not kept for later.
    subject->feed(buffer(16000, 1, 160), {});
    ASSERT_TRUE(QCoro::waitFor(subject->start("en-US", {})));

    const auto same = buffer(16000, 1, 1600);
    subject->feed(same, {});
    // Audio is taken from the buffer and not from the span, so a missing buffer means no audio
    // even though samples are given.
    subject->feed(nullptr, std::vector<float>(160, 0.1f));
    subject->feed(buffer(48000, 1, 4800), {});
    subject->feed(buffer(48000, 2, 4800), {});
    subject->feed(buffer(0, 1, 4800), {});
    subject->feed(buffer(44100, 1, 0), {});
    const auto out = analyzed();
    ASSERT_EQ(out.size(), 3u) << "the buffer before start, the missing one, the one without a "
                                 "rate and the empty one are dropped";
    EXPECT_EQ(out[0], same) << "a buffer in the analyzer's format passes as it is";
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(out[i]->sampleRate, 16000);
        EXPECT_EQ(out[i]->channels, 1u);
        // 4800 frames at 48 kHz are 0.1 s, ideally 1600 frames at 16 kHz. The bounds leave room
        // for a converter that gives slightly fewer, up to the output capacity of 1616.
        EXPECT_GT(out[i]->frames(), 1200u);
        EXPECT_LE(out[i]->frames(), 1616u);
    }

    QCoro::waitFor(subject->stop());
    subject->feed(same, {});
    EXPECT_TRUE(analyzed().empty()) << "a buffer after stop is dropped";
}

TEST_F(WhisperRecognizerTest, FeedWithoutABestFormatOrAConverter) {
    // Without a preferred format there is nothing to convert to, so a 44.1 kHz stereo buffer
    // passes as the same object.
    platform->format.reset();
    auto subject = started();
    const auto odd = buffer(44100, 2, 441);
    subject->feed(odd, {});
    EXPECT_EQ(analyzed(), std::vector<std::shared_ptr<const PcmBuffer>>{odd});
    QCoro::waitFor(subject->stop());

    // A mono buffer would need converting to two channels, which is not done. A buffer that
    // already has this format needs no converter and still gets through.
    platform->format = AnalyzerAudioFormat{.sampleRate = 16000, .channels = 2};
    auto stereo = started();
    stereo->feed(buffer(48000, 1, 480), {});
    EXPECT_TRUE(analyzed().empty()) << "no converter to two channels: the buffer is dropped";
    const auto fits = buffer(16000, 2, 160);
    stereo->feed(fits, {});
    EXPECT_EQ(analyzed(), std::vector<std::shared_ptr<const PcmBuffer>>{fits});
    QCoro::waitFor(stereo->stop());
}

TEST_F(WhisperRecognizerTest, OutputCapacity) {
    struct Case {
        double analyzerRate;
        double bufferRate;
        std::size_t frames;
        std::optional<std::size_t> capacity;
    };
    // The capacity is the frame count scaled by the ratio of the rates, plus 16 spare frames: 4800
    // * 16000 / 48000 + 16 = 1616. A rate of zero has no ratio, and 1e-300 gives a count far
    // beyond what std::size_t can hold, so both yield no capacity.
    const std::vector<Case> cases{
        {16000, 48000, 4800, 1616}, {16000, 8000, 80, 176}, {16000, 16000, 0, 16},
        {48000, 16000, 160, 496},   {16000, 0, 4800, {}},   {16000, 1e-300, 4800, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhisperRecognizer::outputCapacity(c.analyzerRate, c.bufferRate, c.frames),
                  c.capacity)
            << c.bufferRate << " " << c.frames;
    }
}

TEST_F(WhisperRecognizerTest, StopWithoutStartEndsTheStreamAtOnce) {
    auto subject = make();
    QCoro::waitFor(subject->stop());
    EXPECT_TRUE(streamEnded(*subject));
    // With no analyzer to wait for, stop must not start its four-second sleep.
    EXPECT_EQ(clock->pending_sleeps(), 0u);
}

TEST_F(WhisperRecognizerTest, StopLetsTheAnalyzerFinishInTime) {
    // Keeps the analyzer's finalizing open until the test calls completeFinalize, so the test
    // decides how long it takes.
    platform->finalizeAnswers = false;
    auto subject = started();
    auto results = platform->transcribers().at(0)->results();
    ASSERT_EQ(events(*subject, 1).size(), 1u);
    auto stopping = subject->stop();
    // The stop must have begun its sleep before the clock moves. Time advanced earlier would not
    // count towards the limit.
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::processEvents();
        return clock->pending_sleeps() == 1;
    }));
    EXPECT_TRUE(analyzer()->input->finished());
    EXPECT_TRUE(analyzer()->finalized);
    // Still 100 ms short of the limit, so the analyzer can finish by itself.
    clock->advance(3900ms);
    // A result that arrives during the stop still has to come out as an event, so reading results
    // must go on until the analyzer is done.
    results->yield(finalResult({{.text = "the last words"}}));
    analyzer()->completeFinalize();
    QCoro::waitFor(std::move(stopping));
    EXPECT_FALSE(analyzer()->cancelled);
    EXPECT_EQ(events(*subject, 2).back(), Event{Event::Final{"the last words"}});
    EXPECT_TRUE(streamEnded(*subject));
}

TEST_F(WhisperRecognizerTest, StopCancelsAnAnalyzerThatTakesLongerThanFourSeconds) {
    platform->finalizeAnswers = false;
    auto subject = started();
    ASSERT_EQ(events(*subject, 1).size(), 1u);
    auto stopping = subject->stop();
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::processEvents();
        return clock->pending_sleeps() == 1;
    }));
    // One millisecond before the limit nothing may happen yet. The single millisecond below then
    // brings the sleep to exactly 4 s.
    clock->advance(3999ms);
    // Gives the coroutine a chance to resume. Without it the stop could look unfinished merely
    // because nothing had run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopping.isReady());
    EXPECT_FALSE(analyzer()->cancelled);
    clock->advance(1ms);
    QCoro::waitFor(std::move(stopping));
    EXPECT_TRUE(analyzer()->cancelled);
    EXPECT_TRUE(streamEnded(*subject));
}

TEST_F(WhisperRecognizerTest, FinishWaitsForTheAnalyzerHoweverLongItTakes) {
    platform->finalizeAnswers = false;
    auto subject = started();
    auto results = platform->transcribers().at(0)->results();
    ASSERT_EQ(events(*subject, 1).size(), 1u);
    auto finishing = subject->finish();
    // Finish puts no sleep on the clock, so the analyzer's own flag shows that the wait has been
    // reached.
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::processEvents();
        return analyzer()->finalized;
    }));
    EXPECT_TRUE(analyzer()->input->finished());
    EXPECT_EQ(clock->pending_sleeps(), 0u) << "no bound on the clock";
    // Far beyond the four seconds that stop would allow, and finish must still be waiting without
    // having cancelled.
    clock->advance(60s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(finishing.isReady());
    EXPECT_FALSE(analyzer()->cancelled);
    results->yield(finalResult({{.text = "the last words"}}));
    analyzer()->completeFinalize();
    QCoro::waitFor(std::move(finishing));
    EXPECT_FALSE(analyzer()->cancelled);
    EXPECT_EQ(events(*subject, 2).back(), Event{Event::Final{"the last words"}});
    EXPECT_TRUE(streamEnded(*subject));
}

TEST_F(WhisperRecognizerTest, AStopWhileFinishWaitsCancelsTheAnalyzerAndEndsBoth) {
    platform->finalizeAnswers = false;
    auto subject = started();
    ASSERT_EQ(events(*subject, 1).size(), 1u);
    auto finishing = subject->finish();
    // Finish has to be waiting on the analyzer before the stop begins, or the test would not cover
    // the two overlapping.
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::processEvents();
        return analyzer()->finalized;
    }));
    auto stopping = subject->stop();
    // At once: the clock does not move.
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::processEvents();
        return stopping.isReady();
    }));
    // Nobody calls completeFinalize here. The cancel is what releases the waiting finish, and both
    // tasks then complete without any clock time passing.
    EXPECT_TRUE(analyzer()->cancelled);
    EXPECT_TRUE(finishing.isReady());
    EXPECT_TRUE(streamEnded(*subject));
}

} // namespace
} // namespace corvela
