/*
 * Turns queued audio into growing text on a decoder thread. append() and endAudio() convert audio
 * and queue it under `mutex_`; run() takes one chunk at a time, cuts it into endpointer frames,
 * feeds the speech frames to the decoder and reports through the handler. The handler is called on
 * the decoder thread with `mutex_` released, so it may call back into the task. Audio queued
 * before endAudio() is still decoded, whereas cancel() leaves the queue unread and ends run()
 * without a final result.
 */
#include "platform/classicspeech/PocketSphinxTask.h"

#include "runtime/EngineLibrary.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvela {
namespace {

constexpr int kSampleRate = DecoderAudio::kSampleRate;

struct ConfigFree {
    void operator()(ps_config_t* config) const { ps_config_free(config); }
};
struct DecoderFree {
    void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
struct EndpointerFree {
    void operator()(ps_endpointer_t* endpointer) const { ps_endpointer_free(endpointer); }
};

} // namespace

PocketSphinxTask::PocketSphinxTask(std::string hmm, std::string lm, std::string dict,
                                   ClassicSpeechRecognizer::Options options,
                                   ClassicSpeechRecognizer::Handler handler)
    : hmm_(std::move(hmm)), lm_(std::move(lm)), dict_(std::move(dict)),
      options_(std::move(options)), handler_(std::move(handler)) {
    // Started in the body, once the members that run() uses are all initialized.
    thread_ = std::thread([this] { run(); });
}

PocketSphinxTask::~PocketSphinxTask() {
    // Wakes a run() that is waiting for audio; otherwise the join below would never return.
    cancel();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void PocketSphinxTask::append(const PcmBuffer& buffer) {
    if (buffer.frames() == 0) {
        return;
    }
    {
        // Conversion and queueing share one lock, so chunks enter the queue in the order the
        // converter saw them.
        std::lock_guard guard(mutex_);
        if (ended_ || cancelled_) {
            return;
        }
        queue_.push_back(audio_.convert(buffer));
        backlog_ += static_cast<std::int64_t>(queue_.back().size());
    }
    wake_.notify_one();
}

void PocketSphinxTask::endAudio() {
    {
        std::lock_guard guard(mutex_);
        // The converter is flushed at most once, and before `ended_` is set, so its last samples
        // are queued ahead of the end. A second call adds nothing.
        if (!ended_ && !cancelled_) {
            queue_.push_back(audio_.flush());
            backlog_ += static_cast<std::int64_t>(queue_.back().size());
        }
        ended_ = true;
    }
    state_ = 2;
    wake_.notify_one();
}

// Takes effect between chunks: run() looks at the flag only when it goes to fetch the next one, so
// a chunk already in work is finished first and may still report partial results.
void PocketSphinxTask::cancel() {
    {
        std::lock_guard guard(mutex_);
        cancelled_ = true;
    }
    wake_.notify_one();
}

int PocketSphinxTask::state() const {
    return state_.load();
}

bool PocketSphinxTask::isFinishing() const {
    return state_.load() == 2;
}

double PocketSphinxTask::backlogSeconds() const {
    // Samples divided by samples per second: a backlog of half `kSampleRate` reads as 0.5.
    return static_cast<double>(backlog_.load()) / kSampleRate;
}

void PocketSphinxTask::run() {
    // The library has to be open before the first ps_ call below. A failure is reported through
    // the handler, as the constructor has long returned.
    if (const auto error = pelnor::EngineLibrary::open(PELNOR_POCKETSPHINX_LIBRARY)) {
        state_ = 4;
        handler_(std::nullopt, QStringLiteral("PocketSphinx could not be loaded: ") +
                                   QString::fromStdString(*error));
        return;
    }
    std::unique_ptr<ps_config_t, ConfigFree> config(ps_config_init(nullptr));
    ps_config_set_str(config.get(), "hmm", hmm_.c_str());
    ps_config_set_str(config.get(), "lm", lm_.c_str());
    ps_config_set_str(config.get(), "dict", dict_.c_str());
    ps_config_set_str(config.get(), "loglevel", "FATAL");
    ps_config_set_int(config.get(), "samprate", kSampleRate);
    std::unique_ptr<ps_decoder_t, DecoderFree> decoder(ps_init(config.get()));
    std::unique_ptr<ps_endpointer_t, EndpointerFree> endpointer(
        ps_endpointer_init(0, 0, PS_VAD_LOOSE, kSampleRate, 0));
    if (!decoder || !endpointer) {
        state_ = 4;
        handler_(std::nullopt, QStringLiteral("the PocketSphinx model could not be loaded"));
        return;
    }
    state_ = 1;
    // The endpointer takes frames of exactly this many samples, while chunks come in any length;
    // `pending` carries the remainder over to the next chunk.
    const std::size_t frameSize = ps_endpointer_frame_size(endpointer.get());
    // Decoder frames per second, kept at 1 or more because segments() divides by it.
    const double frameRate =
        static_cast<double>(std::max(1L, ps_config_int(config.get(), "frate")));
    std::vector<std::int16_t> pending;
    QString finished;
    QString lastShown;
    // The words of the closed utterances, and where the open one began in the request's audio.
    std::vector<ClassicSpeechRecognizer::Segment> finishedSegments;
    double utteranceStart = 0;
    // Lists the closed utterances' words followed by those the decoder currently holds. Frame
    // numbers count from the start of the utterance, so `utteranceStart` shifts them into the
    // request's time: at 100 frames a second and a start of 2.0, frames 10 to 29 become 2.10 to
    // 2.30 seconds.
    const auto segments = [&] {
        std::vector<ClassicSpeechRecognizer::Segment> all = finishedSegments;
        for (ps_seg_t* seg = ps_seg_iter(decoder.get()); seg; seg = ps_seg_next(seg)) {
            QString word = QString::fromUtf8(ps_seg_word(seg));
            // Silences, sentence marks and noises are no words of the text.
            if (word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') ||
                word.startsWith(QStringLiteral("++"))) {
                continue;
            }
            // Alternative pronunciations carry a number in the dictionary: "read(2)" becomes
            // "read". A parenthesis in first place is left alone, as cutting there would empty the
            // word.
            if (const qsizetype variant = word.indexOf(u'('); variant > 0) {
                word.truncate(variant);
            }
            int first = 0;
            int last = 0;
            ps_seg_frames(seg, &first, &last);
            all.push_back({word, utteranceStart + first / frameRate,
                           utteranceStart + (last + 1) / frameRate});
        }
        return all;
    };
    // Joins without changing `finished`: "hello." and a current "good" give "hello. good". A null
    // or blank hypothesis gives `finished` alone.
    const auto text = [&](const char* current) {
        QString all = finished;
        const QString words = QString::fromUtf8(current ? current : "").trimmed();
        if (!words.isEmpty()) {
            all += (all.isEmpty() ? QString() : QStringLiteral(" ")) + words;
        }
        return all;
    };
    // Ends the utterance first, so that the hypothesis read is the final one, then moves its words
    // into `finished` and `finishedSegments`. With punctuation, "hello" followed by "good day"
    // gives "hello. good day.", and the last segment gets the same full stop so that segments and
    // text agree. An utterance without words leaves both as they were.
    const auto closeUtterance = [&] {
        ps_end_utt(decoder.get());
        const char* hyp = ps_get_hyp(decoder.get(), nullptr);
        const QString words = QString::fromUtf8(hyp ? hyp : "").trimmed();
        if (!words.isEmpty()) {
            finished += (finished.isEmpty() ? QString() : QStringLiteral(" ")) + words +
                        (options_.addsPunctuation ? QStringLiteral(".") : QString());
            finishedSegments = segments();
            if (options_.addsPunctuation && !finishedSegments.empty()) {
                finishedSegments.back().text += u'.';
            }
        }
    };
    bool inUtterance = false;
    for (;;) {
        std::vector<std::int16_t> chunk;
        bool ended = false;
        {
            std::unique_lock guard(mutex_);
            wake_.wait(guard, [&] { return cancelled_ || ended_ || !queue_.empty(); });
            // Cancelling is checked before the queue and so wins over waiting audio; the end is
            // checked after it, so `ended_` counts only once the queue is empty.
            if (cancelled_) {
                state_ = 3;
                return;
            }
            if (!queue_.empty()) {
                chunk = std::move(queue_.front());
                queue_.pop_front();
            } else {
                ended = ended_;
            }
        }
        if (ended) {
            break;
        }
        pending.insert(pending.end(), chunk.begin(), chunk.end());
        std::size_t used = 0;
        while (pending.size() - used >= frameSize) {
            // Must be read before the frame is processed, since processing may switch the
            // endpointer into speech; comparing the two shows where an utterance begins.
            const bool wasInSpeech = ps_endpointer_in_speech(endpointer.get()) != 0;
            const std::int16_t* speech =
                ps_endpointer_process(endpointer.get(), pending.data() + used);
            used += frameSize;
            // Null means that there is no speech to decode for this frame.
            if (speech == nullptr) {
                continue;
            }
            if (!wasInSpeech || !inUtterance) {
                ps_start_utt(decoder.get());
                utteranceStart = ps_endpointer_speech_start(endpointer.get());
                inUtterance = true;
            }
            ps_process_raw(decoder.get(), speech, frameSize, 0, 0);
            // The frame that ends the speech is still returned, so it is decoded above before the
            // utterance closes.
            const bool closed = ps_endpointer_in_speech(endpointer.get()) == 0;
            if (closed) {
                closeUtterance();
                inUtterance = false;
            }
            // After closing, the decoder still holds the utterance just added to `finished`.
            // Asking it again, here or through segments(), would list those words twice.
            const QString shown = inUtterance ? text(ps_get_hyp(decoder.get(), nullptr)) : finished;
            // A closed utterance is reported even when its text is unchanged: its caller may
            // commit it at once.
            if (options_.reportPartialResults && (shown != lastShown || closed) &&
                !shown.isEmpty()) {
                lastShown = shown;
                handler_(ClassicSpeechRecognizer::Result{.text = shown,
                                                         .isFinal = false,
                                                         .segments = inUtterance ? segments()
                                                                                 : finishedSegments,
                                                         .closesUtterance = closed},
                         std::nullopt);
            }
        }
        // Erased once for each chunk rather than for each frame, which leaves less than one frame
        // behind.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
        // Only once its partial result is out does the chunk count as worked through.
        backlog_ -= static_cast<std::int64_t>(chunk.size());
    }
    // The audio may stop in mid-speech, without the pause that closes an utterance. The endpointer
    // then hands back what it still holds together with the partial frame in `pending`, and the
    // utterance is closed by hand.
    if (inUtterance) {
        std::size_t restCount = 0;
        if (const std::int16_t* rest = ps_endpointer_end_stream(endpointer.get(), pending.data(),
                                                                pending.size(), &restCount)) {
            ps_process_raw(decoder.get(), rest, restCount, 0, 0);
        }
        closeUtterance();
    }
    // The state is set before the handler runs, so a handler that asks for it already sees the
    // request as over. The result is sent even when no words were found.
    state_ = 4;
    handler_(ClassicSpeechRecognizer::Result{finished, true, finishedSegments}, std::nullopt);
}

} // namespace corvela
