// Saving a 3-hour meeting (2,700 lines, one every 4 s, with speakers and every other line
// translated) as a record, notes excluded, so the whole transcript is embedded in the record
// document: the record document through the knowledge base, the companion transcript, the
// record JSON and the move of the recording, already encoded, beside them. The goal is under
// 1 s. The encoding of the 3 hours of raw audio to m4a is measured apart.
#include "audio/SessionRecorder.h"
#include "session/Engine.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kLines = 2700;
constexpr auto kMeeting = 3h;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_session_save";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A file of `bytes` bytes, written once.
void writeFile(const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> block(1 << 20, 'a');
    for (std::size_t done = 0; done < bytes; done += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
    }
}

void BM_SaveThreeHourSessionToRecord(benchmark::State& state) {
    app();
    corvela::test::TempHome home;
    corvela::Engine engine(home.services());
    const auto start = home.clock->wall();
    corvela::CaptionModel& captions = engine.captions().editCaptions();
    for (int i = 0; i < kLines; ++i) {
        const int id = captions.commit(
            QStringLiteral("item %1: the review of the onboarding plan is due before friday")
                .arg(i));
        captions.times[id] = start + std::chrono::seconds(4 * i + 4);
        captions.starts[id] = start + std::chrono::seconds(4 * i + 1);
        captions.setSpeaker(id, 1 + i % 4);
        if (i % 2 == 0) {
            captions.setTranslation(
                id, QStringLiteral("Punkt %1: die Prüfung ist vor Freitag fällig").arg(i));
        }
    }
    captions.speakerNames[1] = QStringLiteral("Ana");
    const QString transcript = captions.textWithTranslations();
    const auto end = start + kMeeting;
    if (!engine.knowledge().kb()->create_project("Weekly")) {
        state.SkipWithError("no project");
        return;
    }
    engine.knowledge().setTargetProject(QStringLiteral("Weekly"));

    // 3 hours at 32 kbit/s, as the recorder encodes them.
    const std::filesystem::path encoded = home.path("encoded.m4a").toStdString();
    writeFile(encoded, 32'000 / 8 * std::chrono::seconds(kMeeting).count());
    const std::filesystem::path recording = home.path("session.m4a").toStdString();
    const std::vector<corvela::TranscriptRecord::AudioSpan> spans{{0, 0}};
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(recording);
        std::filesystem::create_hard_link(encoded, recording);
        state.ResumeTiming();
        const auto name = engine.records().writeRecord(
            transcript, QStringLiteral("Weekly planning"), start, end, std::nullopt,
            corvela::SessionRecorder::Result{recording, spans, 10'800});
        if (!name) {
            state.SkipWithError("the record was not written");
            break;
        }
    }
}
BENCHMARK(BM_SaveThreeHourSessionToRecord)->Unit(benchmark::kMillisecond);

void BM_EncodeThreeHourRecording(benchmark::State& state) {
    app();
    corvela::test::TempHome home;
    const std::filesystem::path pcm = home.path("session.pcm").toStdString();
    {
        std::ofstream out(pcm, std::ios::binary);
        std::vector<std::int16_t> second(16'000);
        for (std::size_t i = 0; i < second.size(); ++i) {
            second[i] = static_cast<std::int16_t>((i % 64) * 200 - 6'400);
        }
        for (long s = 0; s < std::chrono::seconds(kMeeting).count(); ++s) {
            out.write(reinterpret_cast<const char*>(second.data()),
                      static_cast<std::streamsize>(second.size() * sizeof(std::int16_t)));
        }
    }
    const std::filesystem::path m4a = home.path("session.m4a").toStdString();
    for (auto _ : state) {
        if (!corvela::SessionRecorder::encode(pcm, m4a)) {
            state.SkipWithError("encoding failed");
            break;
        }
    }
}
BENCHMARK(BM_EncodeThreeHourRecording)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
