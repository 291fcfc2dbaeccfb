/*
 * Turns a stream of audio buffers into transcription results with whisper.cpp. start() loads the
 * model on the blocking pool, then starts a detached thread that cuts the audio into utterances,
 * decodes them and yields the results to the transcriber's stream. The analyzer, the job and the
 * thread share a Session through shared pointers, so it lives as long as any of them needs it.
 * Both endings return the future of one promise; decoding failures travel through the result
 * stream, not through that promise.
 */
#include "platform/speechanalyzer/WhisperAnalyzer.h"

#include "asr/AsrSegmenter.h"
#include "runtime/EngineLibrary.h"
#include "runtime/Runtime.h"
#include "runtime/ThreadName.h"

#include <ggml-backend.h>
#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace corvela {
namespace {

constexpr double kSampleRate = 16'000;

struct ContextFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};
using Context = std::unique_ptr<whisper_context, ContextFree>;

void loadBackends() {
    static std::once_flag once;
    std::call_once(once, [] { ggml_backend_load_all(); });
}

// The language whisper is told: the locale's language subtag, when whisper knows it.
std::string whisperLanguage(const QString& locale) {
    // Cuts at either separator: "zh-Hans-CN" gives "zh" and "en_US" gives "en". A code whisper
    // does not know becomes "auto", which lets whisper detect the language.
    const std::string code = locale.section(u'-', 0, 0).section(u'_', 0, 0).toLower().toStdString();
    return whisper_lang_id(code.c_str()) >= 0 ? code : std::string("auto");
}

int decodingThreads(int wanted) {
    if (wanted > 0) {
        return wanted;
    }
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1.
    // 16 processors give 4 threads, 2 give 2.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::min(4u, processors));
}

// Averages the channels of each interleaved frame: stereo samples 0.2 and 0.6 give one sample of
// 0.4.
std::vector<float> monoSamples(const PcmBuffer& buffer) {
    if (buffer.channels <= 1) {
        return buffer.samples;
    }
    std::vector<float> mono(buffer.frames());
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        float sum = 0;
        for (std::uint32_t channel = 0; channel < buffer.channels; ++channel) {
            sum += buffer.samples[frame * buffer.channels + channel];
        }
        mono[frame] = sum / static_cast<float>(buffer.channels);
    }
    return mono;
}

} // namespace

struct WhisperAnalyzer::Session {
    std::filesystem::path modelPath;
    std::shared_ptr<WhisperTranscriber> transcriber;
    Settings settings;

    std::mutex mutex;
    std::string prompt;
    bool started = false;

    std::atomic<bool> cancelled{false};
    std::shared_ptr<AnalyzerInputStream> input;
    Context context;
    pelnor::Promise<void, QString> finished;

    void run();
    // One whisper run over `samples`, the utterance that began at `firstSample`; none when
    // the run was cancelled. Fails with a description.
    std::expected<std::optional<TranscriptionResult>, QString>
    decode(const std::vector<float>& samples, std::uint64_t firstSample, bool isFinal);
    // The results end before the promise is set, so whoever waited for an ending finds the stream
    // ended. After fail() the finish() call changes nothing.
    void end() {
        transcriber->results()->finish();
        finished.set({});
    }
};

WhisperAnalyzer::WhisperAnalyzer(std::filesystem::path model,
                                 std::shared_ptr<WhisperTranscriber> transcriber, Settings settings)
    : session_(std::make_shared<Session>()) {
    session_->modelPath = std::move(model);
    session_->transcriber = std::move(transcriber);
    session_->settings = settings;
}

WhisperAnalyzer::~WhisperAnalyzer() {
    bool started = false;
    {
        std::lock_guard lock(session_->mutex);
        started = session_->started;
    }
    // Blocks until the session has ended, so no decoding goes on once the analyzer is gone.
    // Without a start there is no thread to wait for.
    if (started) {
        (void)cancelAndFinishNow().get();
    }
}

pelnor::Future<void, QString> WhisperAnalyzer::setContext(QStringList contextualStrings) {
    std::lock_guard lock(session_->mutex);
    // Replaces the whole earlier prompt; "alpha" and "beta" become "alpha, beta". decode() copies
    // it for each run, so a change made while running counts from the next decoding.
    session_->prompt = contextualStrings.join(QStringLiteral(", ")).toStdString();
    return pelnor::Future<void, QString>::ready_with({});
}

pelnor::Future<std::optional<AnalyzerAudioFormat>, QString>
WhisperAnalyzer::bestAvailableAudioFormat() {
    // run() mixes channels down but does not resample, so the input must come at 16 kHz for the
    // result times to be right.
    return pelnor::Future<std::optional<AnalyzerAudioFormat>, QString>::ready_with(
        AnalyzerAudioFormat{.sampleRate = kSampleRate, .channels = 1});
}

pelnor::Future<void, QString> WhisperAnalyzer::start(std::shared_ptr<AnalyzerInputStream> input) {
    pelnor::Promise<void, QString> started;
    {
        std::lock_guard lock(session_->mutex);
        if (session_->started) {
            return pelnor::Future<void, QString>::ready_with(
                std::unexpected(QStringLiteral("The Whisper analyzer was already started")));
        }
        // Both fields change under one lock, so cancelAndFinishNow() sees either both or neither.
        // A failed start leaves started set: the session cannot be started again.
        session_->started = true;
        session_->input = std::move(input);
    }
    pelnor::runtime().post_blocking([session = session_, started] {
        // A cancel may come before this job gets its turn; then the model is not loaded. Each
        // early return calls end() itself, because no thread will run to complete the ending's
        // future.
        if (session->cancelled.load()) {
            session->end();
            started.set(std::unexpected(QStringLiteral("The Whisper analyzer was cancelled")));
            return;
        }
        if (const auto error = pelnor::EngineLibrary::open(PELNOR_WHISPER_LIBRARY)) {
            session->end();
            started.set(std::unexpected(
                QStringLiteral(
                    "Whisper 模型无法加载：%1 / The Whisper model could not be loaded: %1")
                    .arg(QString::fromStdString(*error))));
            return;
        }
        loadBackends();
        whisper_context_params params = whisper_context_default_params();
        Context context(whisper_init_from_file_with_params(session->modelPath.c_str(), params));
        if (!context) {
            session->end();
            started.set(std::unexpected(
                QStringLiteral(
                    "Whisper 模型无法加载：%1 / The Whisper model could not be loaded: %1")
                    .arg(QString::fromStdString(session->modelPath.filename().string()))));
            return;
        }
        session->context = std::move(context);
        std::thread([session] {
            pelnor::set_thread_name("pelnor-whisper");
            session->run();
        }).detach();
        started.set({});
    });
    return started.future();
}

// Only waits: the caller must finish the input, or the thread goes on waiting for audio and the
// future stays open. Before a start it ends the results at once.
pelnor::Future<void, QString> WhisperAnalyzer::finalizeAndFinishThroughEndOfInput() {
    {
        std::lock_guard lock(session_->mutex);
        if (!session_->started) {
            session_->end();
        }
    }
    return session_->finished.future();
}

pelnor::Future<void, QString> WhisperAnalyzer::cancelAndFinishNow() {
    // Set before the input is finished, so the thread woken below sees it and skips the last
    // utterance. A decoding in progress stops through the abort callback.
    session_->cancelled.store(true);
    std::shared_ptr<AnalyzerInputStream> input;
    {
        std::lock_guard lock(session_->mutex);
        if (!session_->started) {
            session_->end();
        }
        input = session_->input;
    }
    // Wakes the thread when it waits for audio.
    if (input) {
        input->finish();
    }
    return session_->finished.future();
}

void WhisperAnalyzer::Session::run() {
    pelnor::LocalAsrConfig config;
    config.maxSegmentSecs = 25;
    config.silenceMs = 600;
    config.minSpeechMs = 200;
    config.minRms = 0.005f;
    pelnor::AsrSegmenter segmenter(config);
    const bool partials = transcriber->options().volatileResults;
    const auto partialSamples = static_cast<std::size_t>(settings.partialSeconds * kSampleRate);
    std::size_t decodedLength = 0;
    std::optional<QString> failure;

    const auto publish = [&](const std::vector<float>& samples, std::uint64_t firstSample,
                             bool isFinal) {
        auto result = decode(samples, firstSample, isFinal);
        if (!result) {
            failure = result.error();
        } else if (*result) {
            transcriber->results()->yield(std::move(**result));
        }
    };
    const auto finishUtterance = [&](const pelnor::PendingUtterance& utterance) {
        decodedLength = 0;
        // The start is the end position less the length: an end of 48000 with 32000 samples gives
        // first sample 16000, one second in.
        publish(utterance.to_float(), utterance.end - utterance.samples.size(), true);
    };

    while (!cancelled.load() && !failure) {
        auto buffer = input->next();
        if (!buffer) {
            break;
        }
        // Catches up with what has arrived meanwhile before decoding again.
        std::vector<std::shared_ptr<const PcmBuffer>> arrived{*buffer};
        while (auto more = input->tryNext()) {
            arrived.push_back(*more);
        }
        for (const auto& piece : arrived) {
            for (auto& frame : segmenter.frames(monoSamples(*piece))) {
                auto change = segmenter.analyse(std::move(frame));
                if (change.finished && !cancelled.load() && !failure) {
                    finishUtterance(*change.finished);
                }
                // The next utterance counts from zero again; a leftover length would hold back its
                // first volatile results.
                if (change.change == pelnor::AsrSegmenter::Change::SpeechStopped ||
                    change.change == pelnor::AsrSegmenter::Change::Cut) {
                    decodedLength = 0;
                }
            }
        }
        const std::size_t heard = segmenter.utterance().size();
        // The threshold moves with the last decoding: at 16000 samples per step, with 20000 heard
        // at the first decoding, the next waits for 36000. Each volatile decoding covers the whole
        // utterance so far.
        if (partials && segmenter.in_speech() && heard >= decodedLength + partialSamples &&
            !cancelled.load() && !failure) {
            decodedLength = heard;
            publish(segmenter.utterance(), segmenter.position() - heard, false);
        }
    }
    if (!cancelled.load() && !failure) {
        if (auto last = segmenter.stop()) {
            finishUtterance(*last);
        }
    }
    // Frees the model before the ending is announced, so its memory is released by the time a
    // waiter goes on.
    context.reset();
    if (failure && !cancelled.load()) {
        transcriber->results()->fail(*failure);
    }
    end();
}

std::expected<std::optional<TranscriptionResult>, QString>
WhisperAnalyzer::Session::decode(const std::vector<float>& samples, std::uint64_t firstSample,
                                 bool isFinal) {
    const std::string language = whisperLanguage(transcriber->locale());
    std::string initialPrompt;
    {
        std::lock_guard lock(mutex);
        initialPrompt = prompt;
    }
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = decodingThreads(settings.threads);
    // The parameters hold only pointers, so this string and the prompt must live until
    // whisper_full() returns.
    params.language = language.c_str();
    params.translate = false;
    // Volatile and final runs share one context; without this the text of an earlier run would
    // serve as prompt for the next.
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    params.initial_prompt = initialPrompt.empty() ? nullptr : initialPrompt.c_str();
    // A volatile result is replaced soon: no second decoding at higher temperatures.
    if (!isFinal) {
        params.temperature_inc = 0;
    }
    params.abort_callback = [](void* data) {
        return static_cast<std::atomic<bool>*>(data)->load();
    };
    params.abort_callback_user_data = &cancelled;

    const int status =
        whisper_full(context.get(), params, samples.data(), static_cast<int>(samples.size()));
    // Checked before the status, since an aborted run also returns an error.
    if (cancelled.load()) {
        return std::nullopt;
    }
    if (status != 0) {
        return std::unexpected(
            QStringLiteral("Whisper 识别失败（%1）/ Whisper recognition failed (%1)").arg(status));
    }
    // Whisper's times count from the start of samples, so the utterance's place is added: with
    // first sample 16000 and 32000 samples, a segment from 150 to 230 is limited to 1.5 to 2.0 and
    // stored as 2.5 to 3.0 seconds.
    const double offset = static_cast<double>(firstSample) / kSampleRate;
    const double length = static_cast<double>(samples.size()) / kSampleRate;
    const bool timed = transcriber->options().audioTimeRange;
    TranscriptionResult result{.isFinal = isFinal};
    const int segments = whisper_full_n_segments(context.get());
    for (int i = 0; i < segments; ++i) {
        TranscriptionRun run{
            .text = QString::fromUtf8(whisper_full_get_segment_text(context.get(), i))};
        if (timed) {
            // Segment times are in hundredths of a second; a segment never ends after the audio.
            const double start = std::min(
                static_cast<double>(whisper_full_get_segment_t0(context.get(), i)) / 100, length);
            // std::clamp needs a lower bound no greater than the upper one; the min() on start
            // ensures that.
            const double end =
                std::clamp(static_cast<double>(whisper_full_get_segment_t1(context.get(), i)) / 100,
                           start, length);
            run.range = AudioTimeRange{.start = offset + start, .end = offset + end};
        }
        result.runs.push_back(std::move(run));
    }
    return result;
}

} // namespace corvela
