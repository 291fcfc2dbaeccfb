/*
 * Checks the holder that stands between audio capture and a recognizer that can be installed late
 * or exchanged. Audio fed while a recognizer is awaited is kept up to a limit, replayed on
 * install, and followed by live audio in the order of arrival. A recording recognizer notes a
 * number per chunk, which makes lost, doubled or reordered chunks visible. The last test covers
 * the event stream by itself: reads before and after a yield, and its end.
 */
#include "recognition/TranscriberBox.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvela {
namespace {

// Records the first sample of every fed chunk, which the tests use as the chunk's number.
class RecordingTranscriber : public Transcriber {
public:
    std::shared_ptr<TranscriptEventStream> events() const override { return events_; }
    QCoro::Task<std::expected<void, TranscriberError>> start(QString, QStringList) override {
        co_return std::expected<void, TranscriberError>();
    }
    void feed(const std::shared_ptr<const PcmBuffer>&, std::span<const float> samples) override {
        std::lock_guard guard(mutex);
        fed.push_back(samples.empty() ? -1 : static_cast<int>(samples[0]));
        // The callback runs with the mutex held. A chunk that reached this recognizer from another
        // thread meanwhile would have to wait for the callback to return.
        if (onFeed) {
            onFeed();
        }
    }
    QCoro::Task<> stop() override {
        events_->finish();
        co_return;
    }

    std::mutex mutex;
    std::vector<int> fed;
    std::function<void()> onFeed;

private:
    std::shared_ptr<TranscriptEventStream> events_ = std::make_shared<TranscriptEventStream>();
};

// The default of 1600 samples is 0.1 s at 16 kHz. The number fills the whole chunk, so the
// recorder can read it from the first sample.
void feedChunk(TranscriberBox& box, int number, std::size_t samples = 1600) {
    const std::vector<float> chunk(samples, static_cast<float>(number));
    box.feed(std::make_shared<PcmBuffer>(PcmBuffer{.sampleRate = 16000, .samples = chunk}), chunk);
}

TEST(TranscriberBoxTest, DropsAudioWhenNothingIsAwaited) {
    TranscriberBox box;
    feedChunk(box, 1);
    EXPECT_EQ(box.bufferedSamples(), 0);
    EXPECT_EQ(box.bufferedCount(), 0u);
}

TEST(TranscriberBoxTest, KeepsTheNewestNinetySeconds) {
    TranscriberBox box;
    box.bufferUntilInstalled();
    for (int i = 0; i < 100; ++i) {
        feedChunk(box, i, 16000);
    }
    // The limit is 90 s of 16000 samples, or 1,440,000. Of the chunks 0 to 99 the oldest ten are
    // dropped, leaving 10 to 99.
    EXPECT_EQ(box.bufferedCount(), 90u);
    EXPECT_EQ(box.bufferedSamples(), 1'440'000);
    const auto recognizer = std::make_shared<RecordingTranscriber>();
    box.install(recognizer);
    EXPECT_EQ(recognizer->fed.front(), 10);
    EXPECT_EQ(recognizer->fed.back(), 99);
}

TEST(TranscriberBoxTest, OneBufferOverTheCapEmptiesTheBox) {
    TranscriberBox box;
    box.bufferUntilInstalled();
    feedChunk(box, 1);
    // One sample above the limit. Dropping from the oldest end removes chunk 1 and then this chunk
    // too, because it does not fit even alone.
    feedChunk(box, 2, 1'440'001);
    EXPECT_EQ(box.bufferedCount(), 0u);
    EXPECT_EQ(box.bufferedSamples(), 0);
}

TEST(TranscriberBoxTest, InstallReplaysKeptAudioThenDuringReplayThenLive) {
    TranscriberBox box;
    box.bufferUntilInstalled();
    for (int i = 0; i < 30; ++i) {
        feedChunk(box, i);
    }
    const auto recognizer = std::make_shared<RecordingTranscriber>();
    // A live chunk arrives from the capture thread while the first kept chunk is replayed.
    bool injected = false;
    recognizer->onFeed = [&] {
        if (!injected) {
            injected = true;
            // The join makes the replay wait for this feed. The box must therefore queue the chunk
            // and return: passing it straight on would block on the recorder's mutex, and the join
            // would never end.
            std::thread([&] { feedChunk(box, 100); }).join();
        }
    };
    const auto installed = box.install(recognizer);
    EXPECT_EQ(installed.replaced, nullptr);
    // The 30 kept chunks of 0.1 s make 3.0 s. The chunk injected during the replay is not
    // included.
    EXPECT_DOUBLE_EQ(installed.keptSeconds, 3.0);
    feedChunk(box, 200);
    std::vector<int> expected;
    for (int i = 0; i < 30; ++i) {
        expected.push_back(i);
    }
    expected.push_back(100);
    expected.push_back(200);
    EXPECT_EQ(recognizer->fed, expected);
    EXPECT_EQ(box.current(), recognizer);
}

TEST(TranscriberBoxTest, SwitchWhileRunningReplaysNothing) {
    TranscriberBox box;
    const auto first = std::make_shared<RecordingTranscriber>();
    box.bufferUntilInstalled();
    box.install(first);
    // A recognizer is already in place, so asking for buffering again keeps nothing. Chunk 1 goes
    // to the first recognizer, and replaying it into the second would transcribe it twice.
    box.bufferUntilInstalled();
    feedChunk(box, 1);
    const auto second = std::make_shared<RecordingTranscriber>();
    const auto installed = box.install(second);
    EXPECT_EQ(installed.replaced, first);
    EXPECT_DOUBLE_EQ(installed.keptSeconds, 0.0);
    EXPECT_EQ(first->fed, std::vector<int>{1});
    EXPECT_TRUE(second->fed.empty());
}

TEST(TranscriberBoxTest, DisabledAndClearedBoxesDropAudio) {
    TranscriberBox box;
    box.bufferUntilInstalled();
    box.setEnabled(false);
    feedChunk(box, 1);
    EXPECT_EQ(box.bufferedCount(), 0u);
    // Disabling drops audio but does not end the wait for a recognizer: chunk 2 is kept without
    // another bufferUntilInstalled. Clearing does end it, as chunk 3 is dropped.
    box.setEnabled(true);
    feedChunk(box, 2);
    EXPECT_EQ(box.bufferedCount(), 1u);
    box.clearBuffer();
    feedChunk(box, 3);
    EXPECT_EQ(box.bufferedCount(), 0u);
    EXPECT_EQ(box.take(), nullptr);
}

TEST(TranscriptEventStreamTest, DeliversInOrderThenEnds) {
    TranscriptEventStream stream;
    auto pending = stream.next();
    EXPECT_FALSE(pending.ready());
    stream.yield(TranscriptEvent::Partial{"a"});
    ASSERT_TRUE(pending.ready());
    EXPECT_EQ(pending.get().value(), TranscriptEvent(TranscriptEvent::Partial{"a"}));
    stream.yield(TranscriptEvent::Final{"b"});
    stream.finish();
    // What was queued before finish is still delivered, while a yield after it is ignored. Reads
    // past the last event give an empty value.
    stream.yield(TranscriptEvent::Final{"dropped"});
    EXPECT_EQ(stream.next().get().value(), TranscriptEvent(TranscriptEvent::Final{"b"}));
    EXPECT_EQ(stream.next().get().value(), std::nullopt);
}

} // namespace
} // namespace corvela
