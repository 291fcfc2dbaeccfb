// A line of a record clicked in the reader, on the whole controller, its recording played by
// Qt Multimedia into a headless PulseAudio daemon of the benchmark's own: the time from the
// click (the reader's playLine, which the line's click calls) until the first block of the
// line's audio is read back from the speaker's monitor. The recording is a second of silence,
// then the tone where the clicked line begins, so a block is heard only once the line plays.
// Goal: the speaker receives audio within 0.5 s (the median of the repetitions).
#include "reader/screens/RecordReaderModel.h"
#include "reader/screens/RecordingPlayer.h"

#include "PulseDaemon.h"
#include "RecordedMeeting.h"
#include "SpeakerMonitor.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace corvela;
using pelnor::test::waitUntil;

// Silence is near 0; the tone (half of full scale) is thousands.
constexpr double kHeard = 3000;

// The record of two lines over the recording, saved as the reader's tests save theirs.
class Meeting : public test::RecordedMeeting {
public:
    using RecordedMeeting::kName;
    using RecordedMeeting::SetUp;
    using RecordedMeeting::TearDown;
    void TestBody() override {}
    Engine& controller() const { return *engine; }
    void save(const QString& m4a) const {
        // Each line plays from 0.3 s before its start: the silent one from 0 s, the tone's
        // from 1 s, where the tone begins.
        saveRecord({{.t = 0.6, .speaker = QString("Ann"), .text = "Silence first.", .s = 0.3},
                    {.t = 2.7, .speaker = QString("Bo"), .text = "Then the tone.", .s = 1.3}},
                   m4a);
    }
};

// Made once for every repetition and never destroyed: the media backend's threads outlive the
// benchmark, and the daemon must outlive them.
struct Playback {
    std::unique_ptr<test::PulseDaemon> pulse = std::make_unique<test::PulseDaemon>();
    std::unique_ptr<test::SpeakerMonitor> monitor;
    std::unique_ptr<test::MediaFiles> media;
    std::unique_ptr<Meeting> meeting;
    std::unique_ptr<RecordReaderModel> reader;
    std::string error;

    Playback() {
        static int argc = 1;
        static char name[] = "bench_record_playback_start";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!pulse->start()) {
            error = "the PulseAudio daemon did not start";
            return;
        }
        // Qt Multimedia connects to the sound server when it first plays.
        qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse->server()));
        new QApplication(argc, argv);
        QCoreApplication::addLibraryPath(QStringLiteral(PELNOR_PLUGIN_DIR));
        media = std::make_unique<test::MediaFiles>();
        const QString m4a = media->toneAt("tone.m4a", 1, 2, 3.5, 44100, 1);
        if (m4a.isEmpty()) {
            error = media->error().toStdString();
            return;
        }
        meeting = std::make_unique<Meeting>();
        meeting->SetUp();
        meeting->save(m4a);
        reader = std::make_unique<RecordReaderModel>(
            meeting->controller(),
            pelnor::KbFile{.name = Meeting::kName.toStdString(), .project = "Team"});
        reader->loadDocument();
        RecordingPlayer* player = reader->player();
        if (!waitUntil([&] { return player->state() != RecordingPlayer::State::loading; }) ||
            player->state() != RecordingPlayer::State::ready) {
            error = "the recording did not open";
            return;
        }
        monitor = std::make_unique<test::SpeakerMonitor>(*pulse);
        if (!monitor->start()) {
            error = "the speaker's monitor delivers nothing";
        }
    }
};

void LineClickToSpeaker(benchmark::State& state) {
    static auto* playback = new Playback;
    if (!playback->error.empty()) {
        state.SkipWithError(playback->error);
        return;
    }
    RecordReaderModel& reader = *playback->reader;
    RecordingPlayer& player = *reader.player();
    const test::SpeakerMonitor& monitor = *playback->monitor;
    for (auto _ : state) {
        const qint64 from = monitor.captured();
        QElapsedTimer clock;
        clock.start();
        reader.playLine(1);
        qint64 heard = -1;
        // Checked every few milliseconds, well under the figure measured.
        const bool arrived = waitUntil(
            [&] {
                if (monitor.firstLoud(from, kHeard) >= 0) {
                    heard = clock.nsecsElapsed();
                    return true;
                }
                return false;
            },
            std::chrono::seconds(10));
        if (!arrived) {
            state.SkipWithError("the tone never reached the speaker");
            return;
        }
        state.SetIterationTime(static_cast<double>(heard) / 1e9);
        // The passage plays to its end, then a stretch of silence clears the monitor.
        if (!waitUntil([&] { return !player.isPlaying(); }) || !monitor.drain(0.5)) {
            state.SkipWithError("the passage did not end");
            return;
        }
    }
}
BENCHMARK(LineClickToSpeaker)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9);

} // namespace
