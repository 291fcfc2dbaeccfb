/*
 * Runs the recognizer on its own thread: commands feed audio to the segmenter, finished utterances
 * go into a queue, and the loop hands them to the model in order. Decoding happens on the same
 * thread as command handling, so a long decode delays the commands behind it. The queue, segmenter
 * and model need no lock because the worker alone uses them; the flags it shares are atomic.
 * Partial results are decoded while audio is handled, and give way to queued utterances.
 */
#include "asr/AsrWorker.h"

#include "asr/AsrText.h"
#include "runtime/Log.h"

#include <algorithm>

namespace pelnor {

// The segmenter reads its settings from model_, not from the parameter, which has been moved from
// by then. This relies on model_ being declared before segmenter_.
AsrWorker::AsrWorker(LocalAsrModel model, Shared shared, std::shared_ptr<Clock> clock)
    : model_(std::move(model)), shared_(std::move(shared)), clock_(std::move(clock)),
      segmenter_(model_.config()) {}

void AsrWorker::run(AsrChannel::Receiver receiver, LocalAsrConfig config, Shared shared,
                    AsrEngineLoader loader, std::shared_ptr<Clock> clock) {
    shared.events->push(AsrEvent::Loading{});
    {
        auto model = LocalAsrModel::load(config, std::move(loader), clock);
        if (model) {
            // Set before the event, so that whoever sees Ready also finds the flag true.
            shared.ready->store(true, std::memory_order_release);
            shared.events->push(AsrEvent::Ready{});
            AsrWorker worker(std::move(*model), shared, clock);
            worker.loop(receiver);
        } else {
            log_error("[asr] load failed: {}", model.error().display());
            shared.events->push(AsrEvent::Error{model.error().display()});
        }
        // The model is released by now; the channel's receiving end goes before closed, so
        // that a command sent after it fails at once.
        AsrChannel::Receiver gone = std::move(receiver);
    }
    shared.ready->store(false, std::memory_order_release);
    shared.running->store(false, std::memory_order_release);
    shared.events->push(AsrEvent::Closed{});
}

void AsrWorker::loop(AsrChannel::Receiver& receiver) {
    while (true) {
        auto received = receiver.receive(clock_->sleep(kCommandWait));
        if (std::holds_alternative<AsrChannel::Closed>(received)) {
            return;
        }
        if (auto* command = std::get_if<AsrCommand>(&received)) {
            if (!handle(std::move(*command))) {
                return;
            }
        }
        // Reached after a wait without a command too, so the queue drains while no audio comes in.
        turn();
    }
}

bool AsrWorker::handle(AsrCommand command) {
    // The visitor gets the command by reference, so its handlers can move the audio or text out
    // instead of copying it.
    struct Visit {
        AsrWorker& worker;
        bool operator()(AsrCommand::Samples& c) const {
            worker.samples(std::move(c.samples));
            return true;
        }
        bool operator()(AsrCommand::Flush&) const {
            if (auto utterance = worker.segmenter_.flush()) {
                worker.shared_.events->push(AsrEvent::SpeechStopped{});
                worker.queue_.push_back(std::move(*utterance));
            }
            return true;
        }
        bool operator()(AsrCommand::Stop&) const {
            worker.stop();
            return false;
        }
        bool operator()(AsrCommand::TranscribeNow& c) const {
            worker.transcribe_now(std::move(c));
            return true;
        }
        bool operator()(AsrCommand::SetContext& c) const {
            worker.model_.config().context = std::move(c.context);
            return true;
        }
    };
    return std::visit(Visit{*this}, command.value);
}

void AsrWorker::turn() {
    if (held() || queue_.empty()) {
        return;
    }
    PendingUtterance next = std::move(queue_.front());
    queue_.pop_front();
    // The utterance has left the queue by now. When commit returns false it goes back to the
    // front, not the end, so transcripts keep the order of speech.
    if (!model_.commit(next.to_float(), next.end, *shared_.events, *shared_.held)) {
        queue_.push_front(std::move(next));
    }
}

void AsrWorker::samples(std::vector<float> samples) {
    for (auto& frame : segmenter_.frames(std::move(samples))) {
        auto result = segmenter_.analyse(std::move(frame));
        switch (result.change) {
        case AsrSegmenter::Change::None:
            maybe_partial();
            break;
        case AsrSegmenter::Change::SpeechStarted:
            // lastPartialEnd counts samples within the current utterance. Left at 80000 from the
            // one before, it would hold back partials until the new one had grown longer than
            // that.
            model_.lastPartialEnd = 0;
            shared_.events->push(AsrEvent::SpeechStarted{});
            break;
        case AsrSegmenter::Change::SpeechStopped:
            if (result.finished) {
                finished(std::move(*result.finished));
            } else {
                shared_.events->push(AsrEvent::SpeechStopped{});
            }
            break;
        case AsrSegmenter::Change::Cut:
            model_.lastPartialEnd = 0;
            // Speech goes on after a cut, so no stopped event is sent. The partial count restarts
            // because the utterance buffer no longer holds the piece cut off.
            queue_.push_back(std::move(*result.finished));
            break;
        }
    }
}

void AsrWorker::finished(PendingUtterance utterance) {
    model_.lastPartialEnd = 0;
    shared_.events->push(AsrEvent::SpeechStopped{});
    queue_.push_back(std::move(utterance));
}

void AsrWorker::maybe_partial() {
    const auto& config = model_.config();
    const auto& utterance = segmenter_.utterance();
    // Finished utterances come before partials, so a backlog suppresses them. A partialSecs of 0
    // or less turns them off. Otherwise they need 1 s of audio and at most 0.2 s of silence at its
    // end.
    if (!queue_.empty() || held() || config.partialSecs <= 0 || !segmenter_.in_speech() ||
        utterance.size() < kLeastPartialSamples ||
        segmenter_.silence_samples() > kMostPartialSilence) {
        return;
    }
    // Slow decoding spaces partials further apart. With partialSecs 1 and a last decode of 0.5 s
    // the interval is 2 s, or 32000 samples: after a partial at 16000 the next is due at 48000.
    // The 8 s cap applies to a larger partialSecs too.
    float interval =
        std::min(std::max(config.partialSecs, kPartialDecodeFactor * model_.lastPartialSecs),
                 kLongestPartialSecs);
    auto due = model_.lastPartialEnd +
               static_cast<std::uint64_t>(interval * static_cast<float>(AsrSegmenter::kSampleRate));
    if (utterance.size() < due) {
        return;
    }
    const auto started = clock_->wall();
    auto result = model_.transcribe(utterance);
    std::chrono::duration<float> took = clock_->wall() - started;
    // Recorded before the result is checked, so that a failed partial also waits a full interval
    // instead of being tried again on the next frame.
    model_.lastPartialEnd = utterance.size();
    model_.lastPartialSecs = std::max(took.count(), 0.0f);
    if (!result) {
        log_debug("[asr] partial failed: {}", result.error().display());
        return;
    }
    std::string text = strip_trailing_punctuation(result->text);
    if (!text.empty()) {
        shared_.events->push(AsrEvent::Partial{
            .text = std::move(text),
            .audioSecs = static_cast<float>(utterance.size()) /
                         static_cast<float>(AsrSegmenter::kSampleRate),
            .secs = model_.lastPartialSecs,
        });
    }
}

void AsrWorker::stop() {
    if (auto utterance = segmenter_.stop()) {
        queue_.push_back(std::move(*utterance));
    }
    // Everything left is decoded now, held or not.
    const std::size_t total = queue_.size();
    std::size_t undecoded = 0;
    while (!queue_.empty()) {
        PendingUtterance next = std::move(queue_.front());
        queue_.pop_front();
        // Here a refused utterance is counted and dropped. Putting it back, as turn() does, could
        // keep this loop from ending.
        if (!model_.commit(next.to_float(), next.end, *shared_.events, *shared_.held)) {
            ++undecoded;
        }
    }
    if (undecoded > 0) {
        log_warn("[asr] stopped on hold: {} of {} utterances not decoded", undecoded, total);
    }
}

// Decodes at once on the worker thread, past the queue and the segmenter, so an utterance in
// progress is untouched. Each path gives the reply one answer, text or error.
void AsrWorker::transcribe_now(AsrCommand::TranscribeNow request) {
    if (held()) {
        request.reply.error("on hold");
        return;
    }
    auto result = model_.recognize(request.samples, false);
    if (result) {
        request.reply.text(std::move(result->text));
    } else {
        request.reply.error(result.error().display());
    }
}

} // namespace pelnor
