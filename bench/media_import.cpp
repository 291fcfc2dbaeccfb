// The media import's own cost, the recognizer left out: decoding an hour of AAC (44.1 kHz
// stereo) to 16 kHz mono blocks, then the whole recognition stage over that hour (decode,
// resample, feeding with its pacing and main-thread turns, events and line handling) with a
// recognizer that answers at once. Goals: decoding at least 200x real time; the decoder's own
// memory flat in the file's length (blocks of 0.5 s, one packet and one frame at a time).
// What does grow with an MP4's length is FFmpeg's index of its packets, which the demuxer needs
// to read the file at all; the peak counters show it, and FFmpeg's own command line decoding the
// same files in the same run is the anchor for the growth. The decoder parses the index once (a
// second parse, freed before the reader's, cost 4 MiB an hour more). FFmpeg's full edit-list
// handling builds the index a second time while the file opens and holds both (the command
// line's peak); these files' one edit only drops AAC's priming frame, so the decoder opens them
// with the plain handling, which builds it once and reads the same samples.
//
// Measured on the 15-core development machine under a load of 15 (RelWithDebInfo): decoding
// 1,400x real time; the recognition stage 450x real time (8 s for an hour, 7,200 lines).
// Peak and growth under a load of 15-30, after the hour's decodes: 79 MiB after 20 minutes,
// 95 MiB after 3 hours, 6.0 MiB an hour against the command line's 10.6 (with the full
// handling: 118 MiB after 3 hours, 14.9 MiB an hour); run alone, 75 and 92 MiB, 6.1 MiB an
// hour against 10.6 (with the full handling: 12.0).
//
// The files are made once by FFmpeg in a temporary folder (a few minutes for the 3 hours).
//
// Hostile files (BM_HostileFile): a 4,150-byte and an 8 KB AIFF whose header claims 1 Hz, an
// AIFF at the lowest rate taken (1 kHz, 16 times as many samples out as in), and 2 s of PCM in
// Matroska with a one-day timestamp jump after the first second. Goals: each refused or
// decoded within a second and a few MiB, in place of 104 s and 1.5 GB (1 Hz AIFF) and 86,403 s
// of audio (the jump). Measured under a load of 50 on the 15 cores: the 1 Hz files refused in
// 1 ms; the 1 kHz AIFF 65.5 s of audio in 36 ms; the jump 1 s of audio in 0.6 ms (before: the
// whole 86,402 s in 1.5 s); the peak stays at the process's own 71-74 MiB throughout.
#include "MediaFiles.h"
#include "import/ImportHost.h"
#include "import/ImportPipeline.h"
#include "import/MediaDecoder.h"
#include "platform/secrets/MemorySecretBackend.h"
#include "platform/translation/ApertiumTranslation.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace corvela;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A tone of `seconds` encoded as AAC in an .m4a.
QString mediaFile(int seconds) {
    const QString path = folder().path() + QStringLiteral("/%1.m4a").arg(seconds);
    if (QFile::exists(path)) {
        return path;
    }
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                  QString("sine=frequency=220:sample_rate=44100:duration=%1").arg(seconds), "-ac",
                  "2", "-c:a", "aac", "-b:a", "64k", path});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        return {};
    }
    return path;
}

// The process's peak resident memory in MiB since the last reset.
double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void decodeAll(const QString& path, benchmark::State& state) {
    auto decoder = MediaDecoder::open(path);
    if (!decoder) {
        state.SkipWithError("the file does not open");
        return;
    }
    std::size_t samples = 0;
    while (auto block = (*decoder)->readChunk()) {
        if (!*block) {
            break;
        }
        samples += (*block)->buffer->samples.size();
    }
    benchmark::DoNotOptimize(samples);
}

void BM_DecodeAnHour(benchmark::State& state) {
    const QString path = mediaFile(3600);
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        decodeAll(path, state);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_real_time"] =
        3600.0 * static_cast<double>(state.iterations()) / std::max(wall, 1e-9);
}
BENCHMARK(BM_DecodeAnHour)->Unit(benchmark::kMillisecond)->Iterations(2);

// The peak resident memory in MiB of FFmpeg's own command line decoding `path` to 16 kHz mono
// floats, as the import does; -1 when it does not run. The peak is read from the child's own
// status after every piece of its output, while it is alive (its rusage would also count the
// memory of this process, which it started from).
double ffmpegPeakMegabytes(const QString& path) {
    const QByteArray file = path.toLocal8Bit();
    std::vector<const char*> args{
        "ffmpeg", "-nostdin", "-loglevel", "quiet", "-i",    file.constData(), "-ac",
        "1",      "-ar",      "16000",     "-f",    "f32le", "pipe:1",         nullptr};
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ffmpeg", &actions, nullptr,
                                     const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    double peak = -1;
    if (spawned == 0) {
        const std::string status = "/proc/" + std::to_string(child) + "/status";
        std::vector<char> piece(1 << 16);
        while (::read(output[0], piece.data(), piece.size()) > 0) {
            std::ifstream in(status);
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("VmHWM:", 0) == 0) {
                    peak = std::stod(line.substr(6)) / 1024.0;
                }
            }
        }
        int exit = 0;
        if (waitpid(child, &exit, 0) != child || !WIFEXITED(exit) || WEXITSTATUS(exit) != 0) {
            peak = -1;
        }
    }
    ::close(output[0]);
    return peak;
}

// The decoder's peak after 20 minutes and after 3 hours, and its growth an hour; FFmpeg's own
// command line over the same files in the same run is the anchor (its MP4 index grows too).
void BM_PeakMemoryByLength(benchmark::State& state) {
    const QString shortFile = mediaFile(1200);
    const QString longFile = mediaFile(3 * 3600);
    if (shortFile.isEmpty() || longFile.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the files");
        return;
    }
    constexpr double kHoursBetween = 3.0 - 1200.0 / 3600;
    for (auto _ : state) {
        resetPeak();
        decodeAll(shortFile, state);
        const double shortPeak = peakMegabytes();
        resetPeak();
        decodeAll(longFile, state);
        const double longPeak = peakMegabytes();
        const double ffmpegShort = ffmpegPeakMegabytes(shortFile);
        const double ffmpegLong = ffmpegPeakMegabytes(longFile);
        if (ffmpegShort < 0 || ffmpegLong < 0) {
            state.SkipWithError("ffmpeg could not decode the files");
            return;
        }
        state.counters["peak_MiB_20_min"] = shortPeak;
        state.counters["peak_MiB_3_h"] = longPeak;
        state.counters["growth_MiB_per_h"] = (longPeak - shortPeak) / kHoursBetween;
        state.counters["ffmpeg_peak_MiB_20_min"] = ffmpegShort;
        state.counters["ffmpeg_peak_MiB_3_h"] = ffmpegLong;
        state.counters["ffmpeg_growth_MiB_per_h"] = (ffmpegLong - ffmpegShort) / kHoursBetween;
    }
}
BENCHMARK(BM_PeakMemoryByLength)->Unit(benchmark::kMillisecond)->Iterations(1);

// One hostile file opened and decoded to the end: its decoded seconds, wall time and peak.
void BM_HostileFile(benchmark::State& state) {
    static test::MediaFiles files;
    QString path;
    switch (state.range(0)) {
    case 0:
        path = files.aiff("1hz-4k.aiff", 1, 4150 - 54);
        state.SetLabel("1 Hz AIFF, 4,150 bytes");
        break;
    case 1:
        path = files.aiff("1hz-8k.aiff", 1, 8192 - 54);
        state.SetLabel("1 Hz AIFF, 8 KB");
        break;
    case 2:
        path = files.aiff("1khz-64k.aiff", 1000, 65536);
        state.SetLabel("1 kHz AIFF, 64 KB");
        break;
    default:
        path = files.withJumps("one-day.mka", 2, 1, 86400);
        state.SetLabel("one-day jump, 64 KB");
        break;
    }
    if (path.isEmpty()) {
        state.SkipWithError(files.error().toStdString());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        resetPeak();
        seconds = 0;
        auto decoder = MediaDecoder::open(path);
        if (decoder) {
            while (auto block = (*decoder)->readChunk()) {
                if (!*block) {
                    break;
                }
                seconds += static_cast<double>((*block)->buffer->samples.size()) / 16000;
            }
        }
        state.counters["refused"] = decoder ? 0 : 1;
        state.counters["peak_MiB"] = peakMegabytes();
    }
    state.counters["decoded_s"] = seconds;
}
BENCHMARK(BM_HostileFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// Answers every fed half second at once with a timed final, as the fastest recognizer would.
class EchoTranscriber final : public Transcriber {
public:
    std::shared_ptr<TranscriptEventStream> events() const override { return stream_; }
    QCoro::Task<std::expected<void, TranscriberError>> start(QString, QStringList) override {
        co_return std::expected<void, TranscriberError>{};
    }
    void feed(const std::shared_ptr<const PcmBuffer>&, std::span<const float> samples) override {
        const double start = fed_;
        fed_ += static_cast<double>(samples.size()) / 16000;
        stream_->yield(TranscriptEvent::FinalTimed{"words", {{"words", start, fed_}}});
    }
    QCoro::Task<> stop() override {
        stream_->finish();
        co_return;
    }

private:
    std::shared_ptr<TranscriptEventStream> stream_ = std::make_shared<TranscriptEventStream>();
    double fed_ = 0;
};

class NoHost final : public ImportHost {
public:
    bool eventActive() const override { return false; }
    QStringList kbProjects() const override { return {}; }
    QString targetProject() const override { return {}; }
    QString kbRoot() const override { return {}; }
    QList<Vocabulary::Entry> globalVocabulary() const override { return {}; }
    std::shared_ptr<pelnor::PassageSource> kb() const override { return nullptr; }
    std::shared_ptr<pelnor::LlmClient> makeLlmClient(const QString&, double) const override {
        return nullptr;
    }
    bool onDeviceModelUsable() const override { return false; }
    QString defaultSpeechLanguage() const override { return QStringLiteral("en-US"); }
    std::expected<QString, SaveFailure> saveImportedRecord(const ImportedRecord&) override {
        return std::unexpected(SaveFailure{});
    }
    void suggestVocabulary(const QString&) override {}
    std::optional<TranscriptRecord> loadRecord(const pelnor::KbFile&) const override {
        return std::nullopt;
    }
    bool replaceRecordTranscript(const pelnor::KbFile&,
                                 const std::vector<TranscriptRecord::Line>&) override {
        return false;
    }
    std::optional<Wording> kbStatus() const override { return std::nullopt; }
    bool aiAvailable() const override { return false; }
    bool canRegenerateNotes() const override { return false; }
    QCoro::Task<bool> regenerateNotes(pelnor::KbFile, NotesProgress) override { co_return false; }
};

void BM_RecognitionStageOfAnHour(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QString path = mediaFile(3600);
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    Settings settings(folder().path() + "/settings.json");
    SecretStore secrets(std::make_shared<MemorySecretBackend>(), folder().path() + "/none.json",
                        [] {});
    auto host = std::make_shared<NoHost>();
    ImportPipeline pipeline(
        ImportPipeline::Services{
            .settings = settings,
            .secrets = secrets,
            .clock = pelnor::system_clock(),
            .log = {},
            .onDeviceTranslation = std::make_shared<ApertiumTranslation>(),
            .speechAnalyzer = [] { return std::shared_ptr<Transcriber>(); },
            .speechAnalyzerSupports = [](const QString&) { return false; },
            .classic = [] { return std::make_shared<EchoTranscriber>(); },
            .precise = [](pelnor::LocalAsrConfig) { return std::shared_ptr<Transcriber>(); },
            .preciseAllowed = false,
            .belowHardwareLine = true,
            .preferredLanguages = {}},
        host);
    ImportPipeline::Config config;
    config.speakers = false;
    settings.setValue("classicSpeech", true);
    double wall = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = QCoro::waitFor(
            pipeline.recognize(path, config, {}, {}, std::make_shared<CancellationToken>()));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError(result.error().message.text().toStdString());
            return;
        }
        lines = pipeline.lines().size();
    }
    state.counters["x_real_time"] =
        3600.0 * static_cast<double>(state.iterations()) / std::max(wall, 1e-9);
    state.counters["seconds_per_hour"] = wall / static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_RecognitionStageOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
