// The live session on the whole controller, in a temporary home.
//
// BM_EndOfSpeechToCaption: from the last sample of an utterance to its line committed among
// the captions. The speech (espeak-ng) is handed to the capture path in 0.1 s buffers at real
// time, then silence. The road is the real one: the precise recognizer's segmenter, which ends
// the utterance after 600 ms of silence (300 ms once it is 6 s long), its worker and the 100 ms
// poll of its events, the spine, and with speakers on the real diarizer on the tiny generated
// two-voice model, whose answer the line waits for. Only the model's decode is a stand-in that
// takes a fixed 200 ms; the time reported is the road minus that decode (the counter
// "road_ms" keeps it in; "with_speaker" is the share of lines committed with their speaker).
// Arguments: speakers off/on, a short (about 2 s) or a long (over 6 s) utterance. Goals:
// under 0.7 s beyond the decode with speakers off, under 1.5 s with them on.
//
// BM_ClassicEndOfSpeechToCaption: the same road on the classic recognizer, real PocketSphinx
// on the system's English model (the recognizer of a first meeting with no model downloaded):
// its rolling requests commit each utterance the engine closes at a pause. The decode it
// needs is measured beside it on a bare PocketSphinx request given the whole utterance at
// once ("decode_ms"), and the time reported is the road minus that; the same goals.
//
// BM_SessionCpuBothSources: the process's CPU time per second of a running session that
// captures the microphone and the system audio together (echo cancelled) from a headless
// PulseAudio daemon of its own, with a recognizer that only takes the audio, so the
// recognizer's decoding is left out. The goal is under 3 % of one core (the counter
// "cpu_percent").
#include "asr/AsrEngine.h"
#include "asr/LocalAsr.h"
#include "audio/AudioInputDevice.h"
#include "languages/RecognizerEngine.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/sound/PulseSoundServer.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"
#include "recognition/ClassicTranscriber.h"
#include "recognition/CoreLocalAsr.h"
#include "recognition/ModelStore.h"
#include "recognition/PreciseTranscriber.h"
#include "session/Engine.h"
#include "session/RecognizerFactory.h"
#include "session/StandardRecognizers.h"
#include "settings/Settings.h"

#include "PulseDaemon.h"
#include "SpokenVoices.h"
#include "TempHome.h"
#include "TestModels.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_live_session";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// --- The whole road ---

constexpr auto kDecode = 200ms;
constexpr std::size_t kBuffer = 1'600;

// The model's stand-in: every decode takes kDecode and hears the same words.
class FixedTimeEngine final : public pelnor::AsrEngine {
public:
    pelnor::CoreResult<std::string> generate(std::span<const float>, const std::string&,
                                             const std::optional<std::string>&) override {
        std::this_thread::sleep_for(kDecode);
        return std::string("language English<asr_text>we should ship the release on friday");
    }
};

// The precise recognizer, whichever the controller asks for, on the stand-in model.
class StandInRecognizers final : public corvela::RecognizerFactory {
public:
    std::shared_ptr<corvela::Transcriber> speechAnalyzer() override { return make({}); }
    bool speechAnalyzerSupports(const QString&) override { return true; }
    bool speechAnalyzerInstalled(const QString&) override { return true; }
    std::shared_ptr<corvela::Transcriber> classic() override { return make({}); }
    std::shared_ptr<corvela::Transcriber> precise(pelnor::LocalAsrConfig config) override {
        return make(std::move(config));
    }

private:
    static std::shared_ptr<corvela::Transcriber> make(pelnor::LocalAsrConfig config) {
        auto loader = [](const pelnor::LocalAsrConfig&)
            -> pelnor::CoreResult<std::unique_ptr<pelnor::AsrEngine>> {
            return std::make_unique<FixedTimeEngine>();
        };
        return std::make_shared<corvela::PreciseTranscriber>(
            std::make_shared<corvela::CoreLocalAsr>(std::make_unique<pelnor::LocalAsr>(
                std::move(config), loader, pelnor::system_clock())),
            pelnor::system_clock());
    }
};

// Hands 0.1 s buffers to the capture path at real time: the utterance given to it, then
// silence. It notes when the buffer holding the utterance's last sample went in.
class Feeder {
public:
    explicit Feeder(corvela::AudioControl& audio) : audio_(audio), thread_([this] { run(); }) {}
    ~Feeder() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        thread_.join();
    }

    // Queues the speech so that its last sample ends a buffer; the time comes from lastSample.
    void say(const std::vector<float>& speech) {
        std::vector<float> padded((kBuffer - speech.size() % kBuffer) % kBuffer, 0.0F);
        padded.insert(padded.end(), speech.begin(), speech.end());
        std::lock_guard lock(mutex_);
        for (std::size_t at = 0; at < padded.size(); at += kBuffer) {
            queued_.emplace_back(padded.begin() + static_cast<std::ptrdiff_t>(at),
                                 padded.begin() + static_cast<std::ptrdiff_t>(at + kBuffer));
        }
        spoken_ = false;
    }
    // When the last buffer of the utterance was delivered; none before that.
    std::optional<Steady::time_point> lastSample() const {
        std::lock_guard lock(mutex_);
        return spoken_ ? std::optional(lastSample_) : std::nullopt;
    }

private:
    void run() {
        auto next = Steady::now();
        for (;;) {
            std::vector<float> buffer(kBuffer, 0.0F);
            bool last = false;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
                if (!queued_.empty()) {
                    buffer = std::move(queued_.front());
                    queued_.pop_front();
                    last = queued_.empty();
                }
            }
            next += 100ms;
            std::this_thread::sleep_until(next);
            audio_.deliverAudio(
                std::make_shared<corvela::PcmBuffer>(corvela::PcmBuffer{16'000.0, 1, buffer}),
                buffer);
            if (last) {
                std::lock_guard lock(mutex_);
                lastSample_ = Steady::now();
                spoken_ = true;
            }
        }
    }

    corvela::AudioControl& audio_;
    mutable std::mutex mutex_;
    std::deque<std::vector<float>> queued_;
    Steady::time_point lastSample_;
    bool spoken_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// espeak-ng's speech with its quiet lead-in and tail cut off.
std::vector<float> speech(const QTemporaryDir& dir, const QString& text) {
    std::vector<float> samples =
        corvela::test::spokenSamples(dir, corvela::test::Voice::plain, text);
    const auto loud = [](float x) { return std::abs(x) > 1e-3F; };
    const auto first = std::ranges::find_if(samples, loud);
    const auto last = std::ranges::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>();
}

// Loads the diarizer when asked and starts a session whose recognizer is a `Recognizer`; false,
// with the benchmark's error set, when either fails.
template <class Recognizer>
bool startSession(benchmark::State& state, corvela::Engine& engine, bool speakers) {
    engine.speakers().applySpeakerSettings();
    (void)QTest::qWaitFor([&] { return !engine.speakers().loadTask().running(); }, 30'000);
    if (speakers != static_cast<bool>(engine.speakers().speakerTagger())) {
        state.SkipWithError("the diarizer did not load");
        return false;
    }
    if (!QCoro::waitFor(engine.startSession("Bench", false)) ||
        !QTest::qWaitFor(
            [&] {
                return std::dynamic_pointer_cast<Recognizer>(engine.recognizer().box().current()) !=
                       nullptr;
            },
            30'000)) {
        state.SkipWithError("the session's recognizer did not start");
        return false;
    }
    return true;
}

// The short (about 2 s) or the long (over 6 s) utterance.
std::vector<float> utterance(const QTemporaryDir& dir, bool longUtterance) {
    return speech(dir, longUtterance
                           ? QStringLiteral("We should ship the release on Friday, after the last "
                                            "review of the onboarding plan, and then tell the "
                                            "whole team what changed since the spring.")
                           : QStringLiteral("We should ship the release on Friday."));
}

// Says the utterance once an iteration into the running session and times each from its last
// sample to the first line committed after it; the reported time leaves `decode` out.
void timeUtterances(benchmark::State& state, corvela::Engine& engine,
                    const std::vector<float>& said, Steady::duration decode,
                    Steady::duration bound) {
    const corvela::CaptionModel& captions = engine.captions().captions();
    double road = 0;
    int withSpeaker = 0;
    {
        Feeder feeder(engine.audio());
        QTest::qWait(1'000);
        for (auto _ : state) {
            std::size_t seen = captions.archive.size();
            feeder.say(said);
            std::optional<Steady::time_point> committed;
            QEventLoop waiting;
            const auto connection = QObject::connect(
                &engine.captions(), &corvela::CaptionControl::captionsChanged, &waiting, [&] {
                    const bool grew = captions.archive.size() > seen;
                    seen = std::max(seen, captions.archive.size());
                    // A line committed at a pause inside the utterance is not its end: the
                    // line that counts is the first one committed after its last sample.
                    if (!committed && grew && feeder.lastSample()) {
                        committed = Steady::now();
                        waiting.quit();
                    }
                });
            QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(bound),
                               &waiting, &QEventLoop::quit);
            waiting.exec();
            QObject::disconnect(connection);
            const auto last = feeder.lastSample();
            if (!committed || !last) {
                state.SkipWithError("the utterance became no line");
                break;
            }
            const double seconds = std::chrono::duration<double>(*committed - *last).count();
            road += seconds;
            withSpeaker += captions.speakers.contains(std::prev(captions.archive.end())->first);
            state.SetIterationTime(seconds - std::chrono::duration<double>(decode).count());
            // The silence the next utterance follows.
            QTest::qWait(1'500);
        }
    }
    state.counters["road_ms"] =
        benchmark::Counter(1'000 * road, benchmark::Counter::kAvgIterations);
    // Below 1 when lines were committed without a speaker: the diarizer answered too late.
    state.counters["with_speaker"] =
        benchmark::Counter(withSpeaker, benchmark::Counter::kAvgIterations);
    state.counters["speech_s"] = static_cast<double>(said.size()) / 16'000;
}

void BM_EndOfSpeechToCaption(benchmark::State& state) {
    const bool speakers = state.range(0) != 0;
    const bool longUtterance = state.range(1) != 0;
    app();
    corvela::test::TempHome home;
    QTemporaryDir dir;
    const std::vector<float> said = utterance(dir, longUtterance);
    if (said.empty()) {
        state.SkipWithError("espeak-ng or ffmpeg failed");
        return;
    }
    // The precise recognizer's files need only be there: the stand-in reads none.
    const corvela::ModelStore::PreciseModel model =
        corvela::ModelStore::preciseModel(QStringLiteral("0.6B"));
    const QString folder = corvela::ModelStore::modelFolder(QStringLiteral("0.6B"));
    std::filesystem::create_directories(folder.toStdString());
    for (const QString& file : {model.model, model.mmproj}) {
        if (!QFile(folder + u'/' + file).open(QIODevice::WriteOnly)) {
            state.SkipWithError("the model folder cannot be written");
            return;
        }
    }
    if (speakers) {
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         corvela::ModelStore::sortformerPath().toStdString());
    }
    home.device.preciseAllowed = true;
    corvela::Services services = home.services();
    services.clock = pelnor::system_clock();
    services.recognizers = std::make_shared<StandInRecognizers>();
    services.settings->setValue("engine", storedName(corvela::RecognizerEngine::precise));
    services.settings->setValue("speakerId", speakers);
    corvela::Engine engine(std::move(services));
    if (!startSession<corvela::PreciseTranscriber>(state, engine, speakers)) {
        return;
    }
    timeUtterances(state, engine, said, kDecode, 30s);
    engine.endSession(std::nullopt);
    std::filesystem::remove_all(corvela::ModelStore::modelsFolder().toStdString());
}
BENCHMARK(BM_EndOfSpeechToCaption)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"speakers", "long"})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// What a bare PocketSphinx request given the utterance at real time takes from its end of
// audio to its final text: the classic road's own decode.
std::optional<Steady::duration> bareClassicDecode(const std::vector<float>& said) {
    corvela::PocketSphinxEngine engine;
    const auto recognizer = engine.makeRecognizer(QStringLiteral("en-US"));
    if (!recognizer) {
        return std::nullopt;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    const auto task = recognizer->startTask(
        {}, [&](std::optional<corvela::ClassicSpeechRecognizer::Result> result,
                std::optional<QString>) {
            if (!result || result->isFinal) {
                std::lock_guard lock(mutex);
                done = true;
                ended.notify_all();
            }
        });
    auto next = Steady::now();
    for (std::size_t at = 0; at < said.size(); at += kBuffer) {
        const auto end =
            said.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBuffer, said.size()));
        task->append(corvela::PcmBuffer{
            16'000.0, 1, std::vector<float>(said.begin() + static_cast<std::ptrdiff_t>(at), end)});
        next += 100ms;
        std::this_thread::sleep_until(next);
    }
    const auto start = Steady::now();
    task->endAudio();
    std::unique_lock lock(mutex);
    if (!ended.wait_for(lock, 30s, [&] { return done; })) {
        task->cancel();
        return std::nullopt;
    }
    return Steady::now() - start;
}

void BM_ClassicEndOfSpeechToCaption(benchmark::State& state) {
    const bool speakers = state.range(0) != 0;
    app();
    corvela::test::TempHome home;
    QTemporaryDir dir;
    const std::vector<float> said = utterance(dir, state.range(1) != 0);
    if (said.empty()) {
        state.SkipWithError("espeak-ng or ffmpeg failed");
        return;
    }
    const auto decode = bareClassicDecode(said);
    if (!decode) {
        state.SkipWithError("PocketSphinx gave no final text");
        return;
    }
    if (speakers) {
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         corvela::ModelStore::sortformerPath().toStdString());
    }
    corvela::Services services = home.services();
    services.clock = pelnor::system_clock();
    services.settings->setValue("classicSpeech", true);
    services.settings->setValue("speakerId", speakers);
    services.recognizers = std::make_shared<corvela::StandardRecognizers>(
        std::make_shared<corvela::FakeSpeechAnalyzerPlatform>(),
        std::make_shared<corvela::PocketSphinxEngine>(), services.settings, services.clock,
        services.log);
    corvela::Engine engine(std::move(services));
    if (!startSession<corvela::ClassicTranscriber>(state, engine, speakers)) {
        return;
    }
    timeUtterances(state, engine, said, *decode, 30s);
    state.counters["decode_ms"] = std::chrono::duration<double, std::milli>(*decode).count();
    engine.endSession(std::nullopt);
    std::filesystem::remove_all(corvela::ModelStore::modelsFolder().toStdString());
}
BENCHMARK(BM_ClassicEndOfSpeechToCaption)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"speakers", "long"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// --- The session's CPU ---

// A recognizer that takes the audio and says nothing.
class QuietTranscriber final : public corvela::Transcriber {
public:
    std::shared_ptr<corvela::TranscriptEventStream> events() const override { return stream_; }
    QCoro::Task<std::expected<void, corvela::TranscriberError>> start(QString,
                                                                      QStringList) override {
        co_return std::expected<void, corvela::TranscriberError>();
    }
    void feed(const std::shared_ptr<const corvela::PcmBuffer>&, std::span<const float>) override {}
    QCoro::Task<> stop() override {
        stream_->finish();
        co_return;
    }

private:
    std::shared_ptr<corvela::TranscriptEventStream> stream_ =
        std::make_shared<corvela::TranscriptEventStream>();
};

class QuietRecognizers final : public corvela::RecognizerFactory {
public:
    std::shared_ptr<corvela::Transcriber> speechAnalyzer() override { return make(); }
    bool speechAnalyzerSupports(const QString&) override { return true; }
    bool speechAnalyzerInstalled(const QString&) override { return true; }
    std::shared_ptr<corvela::Transcriber> classic() override { return make(); }
    std::shared_ptr<corvela::Transcriber> precise(pelnor::LocalAsrConfig) override {
        return make();
    }

private:
    static std::shared_ptr<corvela::Transcriber> make() {
        return std::make_shared<QuietTranscriber>();
    }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_SessionCpuBothSources(benchmark::State& state) {
    app();
    corvela::test::TempHome home;
    corvela::test::PulseDaemon daemon;
    if (!daemon.start()) {
        state.SkipWithError("no sound server");
        return;
    }
    auto server = std::make_shared<corvela::PulseSoundServer>(daemon.server());
    corvela::AudioInputDevice::useServer(server);
    corvela::Services services = home.services();
    services.clock = pelnor::system_clock();
    services.soundServer = server;
    services.recognizers = std::make_shared<QuietRecognizers>();
    services.settings->setValue("audioSource", QStringLiteral("both"));
    auto engine = std::make_unique<corvela::Engine>(std::move(services));
    QCoro::waitFor(engine->startSession("Bench", false));
    if (!QTest::qWaitFor([&] { return engine->recognizer().box().current() != nullptr; }, 30'000) ||
        !QTest::qWaitFor([&] { return engine->audio().audioClock().cursor() > 16'000; }, 30'000)) {
        state.SkipWithError("no sound server");
    } else {
        double cpu = 0;
        double wall = 0;
        for (auto _ : state) {
            const double cpuBefore = cpuSeconds();
            const auto start = Steady::now();
            QEventLoop running;
            QTimer::singleShot(10s, &running, &QEventLoop::quit);
            running.exec();
            cpu += cpuSeconds() - cpuBefore;
            wall += std::chrono::duration<double>(Steady::now() - start).count();
        }
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
    }
    engine.reset();
    corvela::AudioInputDevice::useServer(nullptr);
}
BENCHMARK(BM_SessionCpuBothSources)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
