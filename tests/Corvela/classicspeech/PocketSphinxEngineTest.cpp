/*
 * Runs the speech engine with its installed models on a recorded sample and checks the results it
 * reports. The engine makes a recognizer for a locale, the recognizer starts a task with a
 * callback, and the task takes audio through append until endAudio or cancel. Results may arrive
 * on another thread, so the tests gather them under a lock and wait for them with a time limit.
 * The tests cover finding models, the final transcript, the count of audio still to decode, and
 * silence after a cancel.
 */
#include "platform/classicspeech/PocketSphinxEngine.h"

#include "TestModels.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvela {
namespace {

// How long the decode of the speech may take: a few seconds of one core, and over a minute
// with the machine's cores loaded many times over. Only a failing test waits this long, still
// inside the test run's limit.
constexpr std::chrono::minutes kDecodeLimit(4);

std::vector<float> readSpeech() {
    return pelnor::test::test_samples("classic_speech_16k.f32");
}

// Shared by the callback and the test body; the mutex guards all the other fields. Tests declare
// it before the task, so it is destroyed after the task whose callback refers to it.
struct Collected {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<ClassicSpeechRecognizer::Result> results;
    std::optional<QString> error;
    bool ended = false;
};

TEST(PocketSphinxEngineTest, FindsInstalledModelsByLocale) {
    PocketSphinxEngine engine;
    // The region may follow a hyphen or an underscore, or be left out. A language with no model,
    // or an empty locale, gives null.
    EXPECT_NE(engine.makeRecognizer("en-US"), nullptr);
    EXPECT_NE(engine.makeRecognizer("en_US"), nullptr);
    EXPECT_NE(engine.makeRecognizer("en"), nullptr);
    EXPECT_EQ(engine.makeRecognizer("fr-FR"), nullptr);
    EXPECT_EQ(engine.makeRecognizer(""), nullptr);

    QTemporaryDir folder;
    // Only the inner folder is made here, so the locale's name matches but the set of files is
    // incomplete.
    ASSERT_TRUE(QDir(folder.path()).mkpath("en-us/en-us"));
    EXPECT_EQ(PocketSphinxEngine(folder.path()).makeRecognizer("en-US"), nullptr)
        << "a model folder without its language model and dictionary is not installed";

    // Being made for a locale and being available are separate answers: this recognizer works on
    // the device and still reports that it is not available.
    const auto recognizer = engine.makeRecognizer("en-US");
    EXPECT_TRUE(recognizer->supportsOnDeviceRecognition());
    EXPECT_FALSE(recognizer->isAvailable());
}

TEST(PocketSphinxEngineTest, TranscribesSpokenSentences) {
    const std::vector<float> speech = readSpeech();
    // More than one second of sound at 16 kHz, so an empty or cut sample fails here and not as a
    // puzzling transcript.
    ASSERT_GT(speech.size(), 16000u);
    PocketSphinxEngine engine;
    const auto recognizer = engine.makeRecognizer("en-US");
    ASSERT_NE(recognizer, nullptr);
    Collected collected;
    const auto task =
        recognizer->startTask({}, [&](std::optional<ClassicSpeechRecognizer::Result> result,
                                      std::optional<QString> error) {
            std::lock_guard guard(collected.mutex);
            if (result) {
                collected.results.push_back(*result);
            }
            // Each call overwrites the error, so the check after the wait sees that of the latest
            // call.
            collected.error = error;
            // A call without a result ends the wait too, so that an error is reported at once
            // instead of after the full limit.
            if (!result || result->isFinal) {
                collected.ended = true;
                collected.done.notify_all();
            }
        });
    // Pieces of 1600 samples are 0.1 s each, as live audio would arrive; the last one may be
    // shorter.
    for (std::size_t at = 0; at < speech.size(); at += 1600) {
        const auto end = std::min(at + 1600, speech.size());
        task->append(
            PcmBuffer{.sampleRate = 16000,
                      .channels = 1,
                      .samples = std::vector<float>(speech.begin() + static_cast<long>(at),
                                                    speech.begin() + static_cast<long>(end))});
    }
    // The final result is expected only after the audio is declared over.
    task->endAudio();
    std::unique_lock guard(collected.mutex);
    // The wait lets go of the mutex so that the callback can run, and the condition covers a task
    // that ended before the wait began. Afterwards the lock is held again for the reads below.
    ASSERT_TRUE(collected.done.wait_for(guard, kDecodeLimit, [&] { return collected.ended; }));
    ASSERT_FALSE(collected.error) << collected.error->toStdString();
    ASSERT_GE(collected.results.size(), 2u) << "partials before the final";
    const auto& final = collected.results.back();
    ASSERT_TRUE(final.isFinal);
    EXPECT_FALSE(collected.results.front().isFinal);
    const QString text = final.text.toLower();
    // One of the three words is enough, so that small recognition mistakes don't fail the test.
    EXPECT_TRUE(text.contains("morning") || text.contains("tomorrow") || text.contains("budget"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith('.')) << "each utterance is closed with a full stop";
    // The partial result of each closing utterance says so, and ends at its full stop.
    QStringList closed;
    for (const auto& result : collected.results) {
        if (result.closesUtterance) {
            EXPECT_FALSE(result.isFinal);
            EXPECT_TRUE(result.text.endsWith('.')) << result.text.toStdString();
            closed.append(result.text);
        }
    }
    // Each closed utterance adds one full stop to the text, so a final text with two of them needs
    // two closing partials.
    EXPECT_EQ(closed.size(), final.text.count('.')) << closed.join(" | ").toStdString();
    // One timed segment per word of the text, in order, inside the audio.
    const QStringList words = final.text.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(final.segments.size(), static_cast<std::size_t>(words.size()));
    double previous = 0;
    for (std::size_t i = 0; i < final.segments.size(); ++i) {
        // The split is at spaces only, so a full stop stays attached to its word, and the
        // segment's text must carry it too.
        EXPECT_EQ(final.segments[i].text, words[static_cast<qsizetype>(i)]);
        // A segment may start exactly where the one before it ended, but must not overlap it.
        EXPECT_GE(final.segments[i].start, previous);
        EXPECT_GT(final.segments[i].end, final.segments[i].start);
        previous = final.segments[i].end;
    }
    // The limit of 0.3 leaves some room for a first word that is timed a little early.
    EXPECT_GT(final.segments.front().start, 0.3) << "the speech starts after 0.5 s of silence";
    EXPECT_LE(previous, static_cast<double>(speech.size()) / 16000);
}

TEST(PocketSphinxEngineTest, ReportsTheAudioItHasYetToDecode) {
    const std::vector<float> speech = readSpeech();
    PocketSphinxEngine engine;
    const auto recognizer = engine.makeRecognizer("en-US");
    ASSERT_NE(recognizer, nullptr);
    Collected collected;
    const auto task = recognizer->startTask({}, [&](auto result, auto) {
        std::lock_guard guard(collected.mutex);
        if (result) {
            collected.results.push_back(*result);
        }
    });
    const double seconds = static_cast<double>(speech.size()) / 16000;
    // The whole recording goes in at once, so the backlog can be at most its length, with 0.01 s
    // allowed for rounding.
    task->append(PcmBuffer{.sampleRate = 16000, .channels = 1, .samples = speech});
    EXPECT_LE(task->backlogSeconds(), seconds + 0.01);
    const auto limit = std::chrono::steady_clock::now() + kDecodeLimit;
    // The backlog is polled because endAudio is not called here, so there is no final result to
    // wait for.
    while (task->backlogSeconds() > 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(task->backlogSeconds(), 0) << "all the audio is worked through";
    // Nothing is left to decode only once the results for all of it are out.
    std::lock_guard guard(collected.mutex);
    ASSERT_FALSE(collected.results.empty());
    const QString text = collected.results.back().text.toLower();
    EXPECT_TRUE(text.contains("morning") || text.contains("tomorrow") || text.contains("budget"))
        << text.toStdString();
    // The audio was never ended, so even the latest text is still a partial.
    EXPECT_FALSE(collected.results.back().isFinal);
}

TEST(PocketSphinxEngineTest, CancelledTaskDeliversNothingMore) {
    PocketSphinxEngine engine;
    const auto recognizer = engine.makeRecognizer("en-US");
    ASSERT_NE(recognizer, nullptr);
    // Atomic because the callback may count on another thread while the test goes on.
    std::atomic<int> calls = 0;
    auto task = recognizer->startTask({}, [&](auto, auto) { ++calls; });
    // 9600 samples in two channels are 4800 frames, 0.1 s of silence at 48 kHz.
    task->append(
        PcmBuffer{.sampleRate = 48000, .channels = 2, .samples = std::vector<float>(9600)});
    task->cancel();
    // The count is read after the task is destroyed as well as cancelled, so a call made during
    // either step would show.
    task.reset();
    EXPECT_EQ(calls.load(), 0);
}

} // namespace
} // namespace corvela
