#pragma once

#include "platform/classicspeech/ClassicSpeechRecognizer.h"
#include "platform/classicspeech/DecoderAudio.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace corvela {

// One request on its own decoder thread. Audio is cut into utterances at pauses (the
// decoder's endpointer); the request's transcription is its finished utterances, each closed
// with a full stop when punctuation is asked for, followed by the utterance in progress.
// A partial result goes out whenever that text changes (marked as closing an utterance when
// one just ended), the final result after endAudio().
class PocketSphinxTask final : public ClassicSpeechTask {
public:
    PocketSphinxTask(std::string hmm, std::string lm, std::string dict,
                     ClassicSpeechRecognizer::Options options,
                     ClassicSpeechRecognizer::Handler handler);
    ~PocketSphinxTask() override;

    void append(const PcmBuffer& buffer) override;
    void endAudio() override;
    void cancel() override;
    int state() const override;
    bool isFinishing() const override;
    double backlogSeconds() const override;

private:
    void run();

    std::string hmm_;
    std::string lm_;
    std::string dict_;
    ClassicSpeechRecognizer::Options options_;
    ClassicSpeechRecognizer::Handler handler_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Made into the decoder's samples as they arrive, under `mutex_`.
    DecoderAudio audio_;
    std::deque<std::vector<std::int16_t>> queue_;
    bool ended_ = false;
    bool cancelled_ = false;
    std::atomic<int> state_{0};
    // Decoder samples appended and not yet worked through, results included.
    std::atomic<std::int64_t> backlog_{0};
    std::thread thread_;
};

} // namespace corvela
