// The end of a 3-hour meeting (2,700 lines, one every 4 s, with speakers and every other line
// translated) to its complete record, notes excluded, so the whole transcript is embedded in
// the record document: the record document through the knowledge base, the companion
// transcript, the record JSON and the recording beside them.
//
// BM_EndThreeHourMeeting is what the user waits for: the recorder has encoded the audio while
// the meeting ran (the setup lets it catch up, as three hours of meeting would), so the end
// has the last frames to encode and the m4a to complete before the record is written. The
// goal is under 5 s. BM_EndThreeHourMeetingEncodingAtTheEnd is the same end with the whole
// raw file encoded at that moment, as a recovered recording still is; BM_SaveThreeHourSession-
// ToRecord is the record alone, with a recording encoded already (goal under 1 s).
#include "audio/RecordingEncoder.h"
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

// A controller holding the meeting's 2,700 lines, saving to the project "Weekly".
struct Meeting {
    corvela::test::TempHome home;
    corvela::Engine engine{home.services()};
    std::chrono::system_clock::time_point start = home.clock->wall();
    QString transcript;

    Meeting() {
        app();
        engine.captions().editCaptions([&](corvela::CaptionModel& captions) {
            for (int i = 0; i < kLines; ++i) {
                const int id = captions.commit(
                    QStringLiteral(
                        "item %1: the review of the onboarding plan is due before friday")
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
        });
        transcript = engine.captions().captions().textWithTranslations();
        if (engine.knowledge().kb()->create_project("Weekly")) {
            engine.knowledge().setTargetProject(QStringLiteral("Weekly"));
        }
    }

    bool save(const corvela::SessionRecorder::Result& recording) {
        return engine.records()
            .writeRecord(transcript, QStringLiteral("Weekly planning"), start, start + kMeeting,
                         std::nullopt, recording)
            .has_value();
    }
};

// One second of the meeting's audio as 0.1 s buffers of the capture.
std::vector<float> secondOfAudio() {
    std::vector<float> second(16'000);
    for (std::size_t i = 0; i < second.size(); ++i) {
        second[i] = static_cast<float>((i % 64) * 200 - 6'400) / 32'768.0f;
    }
    return second;
}

void BM_SaveThreeHourSessionToRecord(benchmark::State& state) {
    Meeting meeting;
    // 3 hours at 32 kbit/s, as the recorder encodes them.
    const std::filesystem::path encoded = meeting.home.path("encoded.m4a").toStdString();
    writeFile(encoded, 32'000 / 8 * std::chrono::seconds(kMeeting).count());
    const std::filesystem::path recording = meeting.home.path("session.m4a").toStdString();
    const std::vector<corvela::TranscriptRecord::AudioSpan> spans{{0, 0}};
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(recording);
        std::filesystem::create_hard_link(encoded, recording);
        state.ResumeTiming();
        if (!meeting.save(corvela::SessionRecorder::Result{recording, spans, 10'800})) {
            state.SkipWithError("the record was not written");
            break;
        }
    }
}
BENCHMARK(BM_SaveThreeHourSessionToRecord)->Unit(benchmark::kMillisecond);

void BM_EndThreeHourMeeting(benchmark::State& state) {
    Meeting meeting;
    const std::vector<float> second = secondOfAudio();
    for (auto _ : state) {
        state.PauseTiming();
        corvela::SessionRecorder recorder({}, meeting.home.path("recording").toStdString(),
                                          meeting.start);
        recorder.start(meeting.start);
        const long seconds = std::chrono::seconds(kMeeting).count();
        for (long s = 0; s < seconds; ++s) {
            for (int b = 0; b < 10; ++b) {
                recorder.append(
                    std::span(second).subspan(static_cast<std::size_t>(b) * 1'600, 1'600),
                    meeting.start + std::chrono::seconds(s) +
                        std::chrono::milliseconds(100 * (b + 1)));
            }
        }
        recorder.flush();
        state.ResumeTiming();
        const auto stopped = recorder.stop().get();
        if (!stopped || !*stopped || !meeting.save(**stopped)) {
            state.SkipWithError("the meeting was not saved with its recording");
            break;
        }
    }
}
BENCHMARK(BM_EndThreeHourMeeting)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_EndThreeHourMeetingEncodingAtTheEnd(benchmark::State& state) {
    Meeting meeting;
    const std::filesystem::path pcm = meeting.home.path("session.pcm").toStdString();
    {
        std::ofstream out(pcm, std::ios::binary);
        std::vector<std::int16_t> raw;
        for (float x : secondOfAudio()) {
            raw.push_back(corvela::SessionRecorder::toSample(x));
        }
        for (long s = 0; s < std::chrono::seconds(kMeeting).count(); ++s) {
            out.write(reinterpret_cast<const char*>(raw.data()),
                      static_cast<std::streamsize>(raw.size() * sizeof(std::int16_t)));
        }
    }
    const std::filesystem::path m4a = meeting.home.path("session.m4a").toStdString();
    const std::vector<corvela::TranscriptRecord::AudioSpan> spans{{0, 0}};
    for (auto _ : state) {
        if (!corvela::RecordingEncoder::encode(pcm, m4a) ||
            !meeting.save(corvela::SessionRecorder::Result{m4a, spans, 10'800})) {
            state.SkipWithError("the meeting was not saved with its recording");
            break;
        }
    }
}
BENCHMARK(BM_EndThreeHourMeetingEncodingAtTheEnd)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
