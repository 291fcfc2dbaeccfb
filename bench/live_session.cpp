// The controller's own share of the live session, in the set-up of the meeting test: a
// headless PulseAudio daemon of its own, the controller built whole in a temporary home.
//
// BM_FinalToCommittedLine: from the moment a recognizer yields a final line (on its own
// thread, as the classic recognizer does) to the line committed among the captions on the
// main thread: the event's hop to the main thread and the commit. The end of speech to a
// committed line is the recognizer's own decode time plus this; the goal is under 50 ms.
//
// BM_SessionCpuBothSources: the process's CPU time per second of a running session that
// captures the microphone and the system audio together (echo cancelled), with a recognizer
// that only takes the audio, so the classic recognizer's decoding is left out. The goal is
// under 3 % of one core (the counter "cpu_percent").
#include "audio/AudioInputDevice.h"
#include "platform/sound/PulseSoundServer.h"
#include "session/Engine.h"
#include "session/RecognizerFactory.h"
#include "settings/Settings.h"

#include "PulseDaemon.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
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

// A recognizer that takes the audio and says what the bench gives it to say.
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
    void say(const QString& text) { stream_->yield(corvela::TranscriptEvent::Final{text}); }

private:
    std::shared_ptr<corvela::TranscriptEventStream> stream_ =
        std::make_shared<corvela::TranscriptEventStream>();
};

class QuietRecognizers final : public corvela::RecognizerFactory {
public:
    std::shared_ptr<corvela::Transcriber> speechAnalyzer() override { return make(); }
    bool speechAnalyzerSupports(const QString&) override { return true; }
    std::shared_ptr<corvela::Transcriber> classic() override { return make(); }
    std::shared_ptr<corvela::Transcriber> precise(pelnor::LocalAsrConfig) override {
        return make();
    }
    std::shared_ptr<QuietTranscriber> last;

private:
    std::shared_ptr<corvela::Transcriber> make() {
        last = std::make_shared<QuietTranscriber>();
        return last;
    }
};

struct LiveSetUp {
    corvela::test::TempHome home;
    corvela::test::PulseDaemon daemon;
    std::shared_ptr<corvela::PulseSoundServer> server;
    std::shared_ptr<QuietRecognizers> recognizers = std::make_shared<QuietRecognizers>();
    std::unique_ptr<corvela::Engine> engine;

    explicit LiveSetUp(const char* source) {
        app();
        if (!daemon.start()) {
            return;
        }
        server = std::make_shared<corvela::PulseSoundServer>(daemon.server());
        corvela::AudioInputDevice::useServer(server);
        corvela::Services services = home.services();
        services.clock = pelnor::system_clock();
        services.soundServer = server;
        services.recognizers = recognizers;
        services.settings->setValue("audioSource", QString::fromLatin1(source));
        engine = std::make_unique<corvela::Engine>(std::move(services));
        QCoro::waitFor(engine->startSession("Bench", false));
        // ready() tells whether both came in time.
        (void)QTest::qWaitFor([&] { return engine->recognizer().box().current() != nullptr; },
                              30'000);
        (void)QTest::qWaitFor([&] { return engine->audio().audioClock().cursor() > 16'000; },
                              30'000);
    }
    ~LiveSetUp() {
        engine.reset();
        corvela::AudioInputDevice::useServer(nullptr);
    }
    bool ready() const {
        return engine && engine->recognizer().box().current() &&
               engine->audio().audioClock().cursor() > 16'000;
    }
};

void BM_FinalToCommittedLine(benchmark::State& state) {
    LiveSetUp live("system");
    if (!live.ready()) {
        state.SkipWithError("no sound server");
        return;
    }
    const corvela::CaptionModel& captions = live.engine->captions().captions();
    int said = 0;
    for (auto _ : state) {
        const std::size_t before = captions.archive.size();
        const QString text = QStringLiteral("line %1 of the weekly meeting").arg(++said);
        const auto start = Steady::now();
        std::thread speaker([&] { live.recognizers->last->say(text); });
        speaker.join();
        while (captions.archive.size() == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
    }
}
BENCHMARK(BM_FinalToCommittedLine)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_SessionCpuBothSources(benchmark::State& state) {
    LiveSetUp live("both");
    if (!live.ready()) {
        state.SkipWithError("no sound server");
        return;
    }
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
BENCHMARK(BM_SessionCpuBothSources)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
