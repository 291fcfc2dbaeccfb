// A controller running a real session in the home given as its argument, for the crash test,
// which kills it. It reads commands on its standard input, one a line, and answers each on
// its standard output once it is done:
//   audio <seconds>  captures a tone of that length from the sound server; "audio <total s>"
//                    once every sample is in the recording file
//   line <text>      the recognizer finals the text; "line <lines>" once it is a caption
//   snap             30 s pass; "snap <lines>" once the snapshot loop wrote them
//   snaps            snapshots written one after another with a new line each, "snapped <n>"
//                    after each, until the process is killed
//   end              the session ends to be saved with its recording; "ending", then the
//                    save runs until the process is killed
#include "audio/AudioInputDevice.h"
#include "audio/SessionSnapshot.h"
#include "platform/sound/FakeSoundServer.h"
#include "recognition/TranscriptEvent.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QSocketNotifier>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <string>

using pelnor::test::waitUntil;

using namespace corvela;
using namespace std::chrono_literals;

namespace {

void answer(const std::string& text) {
    std::cout << text << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    test::TempHome home{QString::fromLocal8Bit(argv[1])};
    auto sound = std::make_shared<FakeSoundServer>();
    sound->setSources({{1, "builtin", "Built-in Audio", 16'000, 1, false}});
    sound->setDefaultSource("builtin");
    AudioInputDevice::useServer(sound);
    auto recognizers = std::make_shared<test::GatedRecognizers>();
    Services services = home.services();
    services.recognizers = recognizers;
    services.soundServer = sound;
    Engine engine(std::move(services));
    engine.services().settings->setValue("keepRecording", true);

    if (!QCoro::waitFor(engine.startSession("Weekly", false)) || recognizers->made.empty()) {
        return 3;
    }
    auto recognizer = recognizers->made.back();
    recognizer->open();
    if (!waitUntil([&] {
            return engine.recognizer().box().current() != nullptr && sound->isOpen("builtin");
        })) {
        return 4;
    }
    answer("ready");

    std::int64_t pushed = 0;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command.starts_with("audio ")) {
            const auto samples = static_cast<std::int64_t>(std::stod(command.substr(6)) * 16'000);
            std::vector<float> chunk(1'600);
            for (std::int64_t done = 0; done < samples; done += 1'600) {
                for (std::size_t i = 0; i < chunk.size(); ++i) {
                    const double t =
                        static_cast<double>(pushed + done + static_cast<std::int64_t>(i)) / 16'000;
                    chunk[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t));
                }
                sound->push("builtin", chunk);
            }
            pushed += (samples + 1'599) / 1'600 * 1'600;
            if (!waitUntil([&] { return engine.audio().audioClock().cursor() >= pushed; })) {
                return 5;
            }
            engine.audio().recorder().flush();
            answer("audio " + std::to_string(static_cast<double>(pushed) / 16'000));
        } else if (command.starts_with("line ")) {
            const std::size_t before = engine.captions().captions().archive.size();
            recognizer->events()->yield(
                TranscriptEvent::Final{QString::fromStdString(command.substr(5))});
            if (!waitUntil([&] { return engine.captions().captions().archive.size() > before; })) {
                return 6;
            }
            answer("line " + std::to_string(before + 1));
        } else if (command == "snap") {
            const std::size_t lines = engine.captions().captions().archive.size();
            home.clock->advance(30s);
            if (!waitUntil([&] {
                    const auto snapshot = SessionSnapshot::read();
                    return snapshot && snapshot->record.lines.size() == lines;
                })) {
                return 7;
            }
            answer("snap " + std::to_string(lines));
        } else if (command == "snaps") {
            for (int n = 1;; ++n) {
                engine.captions().editCaptions(
                    [&](CaptionModel& model) { model.commit(QString("Snapshot line %1").arg(n)); });
                engine.records().writeSessionSnapshot(true);
                answer("snapped " + std::to_string(n));
            }
        } else if (command == "end") {
            engine.endSession(EndDraft{.title = "Crash",
                                       .start = engine.session().meetingStart(),
                                       .end = home.clock->wall(),
                                       .project = "Weekly"});
            answer("ending");
            // Runs the event loop while the ending goes on, until the test kills the process.
            (void)waitUntil([] { return false; }, std::chrono::seconds(20));
        }
    }
    return 0;
}
