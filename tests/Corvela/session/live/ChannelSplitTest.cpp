// The "both" source's two channels telling speakers apart: the whole controller capturing a
// microphone and the system audio through the real system-audio capture (mixer and echo
// canceller) from a sound server in memory, the real diarizer on the tiny generated model that
// hears every voice as one slot, and a recognizer at the platform edge whose word-timed lines
// the test scripts. Only the clock and the sound server are the test's.
#include "session/Engine.h"

#include "audio/AudioInputDevice.h"
#include "platform/sound/FakeSoundServer.h"
#include "settings/Settings.h"

#include "ScriptedTranscriber.h"
#include "SpokenVoices.h"
#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::Voice;

const std::string kMicrophone = "usb-mic";
const std::string kMonitor = "speaker.monitor";
constexpr std::size_t kBlock = 160; // 10 ms at 16 kHz

class ChannelSplit : public ::testing::Test {
protected:
    void SetUp() override {
        pelnor::test::install_test_model("sortformer-tiny.onnx",
                                         ModelStore::sortformerPath().toStdString());
        sound->setSources({{1, kMicrophone, "USB Microphone", 16'000, 1, false},
                           {2, kMonitor, "Monitor of Speaker", 16'000, 2, true}});
        sound->setDefaultSource(kMicrophone);
        sound->setDefaultOutput(SoundServer::Output{"speaker", "Speaker", kMonitor});
        AudioInputDevice::useServer(sound);

        Services services = home.services();
        services.soundServer = sound;
        services.settings->setValue("audioSource", QStringLiteral("both"));
        engine.emplace(std::move(services));
        engine->speakers().applySpeakerSettings();
        ASSERT_TRUE(
            pelnor::test::waitUntil([&] { return !engine->speakers().loadTask().running(); }));
        ASSERT_TRUE(engine->speakers().speakerTagger());
        // As at a session's start: speaker state emptied, both channels captured and feeding
        // the diarizer, a recognizer in the box whose sample zero is the diarizer's.
        engine->session().setEventActive(true);
        engine->speakers().resetSession();
        engine->audio().startAudio();
        ASSERT_TRUE(pelnor::test::waitUntil([&] {
            return engine->audio().systemCapture().isRunning() &&
                   engine->audio().systemCapture().includesMicrophone();
        }));
        engine->recognizer().box().install(transcriber);
        engine->recognizer().setOrigins(0, 0);
        play({}, {}, 0.5);
    }
    void TearDown() override {
        settle();
        engine->audio().stopCapture();
        EXPECT_TRUE(engine->audio().release(5.0));
        engine.reset();
        AudioInputDevice::useServer(nullptr);
        std::filesystem::remove_all(ModelStore::modelsFolder().toStdString());
    }

    // Plays `microphone` and `system` together (the shorter padded with silence, at least
    // `seconds` long) into the two sources in 10 ms blocks, the clock moving with them; gives
    // the diarizer's positions of what was heard.
    SampleRange play(const std::vector<float>& microphone, const std::vector<float>& system,
                     double seconds = 0) {
        const std::size_t length = std::max(
            {microphone.size(), system.size(), static_cast<std::size_t>(seconds * 16'000)});
        SystemAudioCapture& capture = engine->audio().systemCapture();
        capture.flush();
        const std::int64_t from = engine->audio().diarizer()->cursor();
        for (std::size_t at = 0; at < length; at += kBlock) {
            std::vector<float> mic(kBlock, 0.0F);
            std::vector<float> monitor(2 * kBlock, 0.0F);
            for (std::size_t i = 0; i < kBlock; ++i) {
                if (at + i < microphone.size()) {
                    mic[i] = microphone[at + i];
                }
                if (at + i < system.size()) {
                    monitor[2 * i] = monitor[2 * i + 1] = system[at + i];
                }
            }
            sound->push(kMicrophone, mic);
            sound->push(kMonitor, monitor);
            capture.flush();
            home.clock->advance(10ms);
        }
        return {from, engine->audio().diarizer()->cursor()};
    }
    SampleRange say(bool onMicrophone, const QString& text) {
        const auto samples = test::spokenSamples(dir, Voice::plain, text);
        EXPECT_FALSE(samples.empty());
        const SampleRange heard = onMicrophone ? play(samples, {}) : play({}, samples);
        play({}, {}, 0.8);
        return heard;
    }

    // The recognizer's word-timed line over `range`.
    void hear(const QString& text, SampleRange range) {
        const auto seconds = [](std::int64_t position) {
            return static_cast<double>(position) / 16'000;
        };
        engine->captions().handleTranscriptEvent(TranscriptEvent::FinalTimed{
            text, {TimedRun{text, seconds(range.start), seconds(range.end)}}});
    }

    // Waits until the lines waiting for the diarizer are committed with their speakers.
    void settle() {
        ASSERT_TRUE(pelnor::test::waitUntil([&] {
            home.clock->advance(20ms);
            return !engine->captions().commitChain().running() &&
                   engine->lineSpeakers().laterWork().empty() &&
                   engine->speakers().voiceWork().empty();
        }));
        QCoreApplication::processEvents();
    }

    std::vector<std::optional<int>> speakers() {
        const CaptionModel& captions = engine->captions().captions();
        std::vector<std::optional<int>> shown;
        for (const auto& [id, text] : captions.archive) {
            const auto speaker = captions.speakers.find(id);
            shown.push_back(speaker == captions.speakers.end() ? std::nullopt
                                                               : std::optional(speaker->second));
        }
        return shown;
    }

    test::TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    QTemporaryDir dir;
    std::optional<Engine> engine;
    std::shared_ptr<test::ScriptedTranscriber> transcriber =
        std::make_shared<test::ScriptedTranscriber>();
};

TEST_F(ChannelSplit, AVoiceOnTheOtherChannelOfAnEstablishedSpeakerBecomesASpeakerOfItsOwn) {
    using Channel = SpeakerSplitter::Channel;
    const ChannelTimeline& timeline = engine->speakers().channelTimeline();
    // Over six seconds from the system audio make the diarizer's one slot a system speaker.
    const SampleRange first = say(false, QStringLiteral("We should ship the release on Friday."));
    const SampleRange second =
        say(false, QStringLiteral("The tests have passed on every machine we have."));
    const SampleRange third =
        say(false, QStringLiteral("Then the notes go out to the whole team tomorrow."));
    // The same slot heard on the microphone.
    const SampleRange local = say(true, QStringLiteral("I think the tests need another day."));
    const SampleRange again = say(true, QStringLiteral("Let us wait until Monday."));
    const SampleRange remote = say(false, QStringLiteral("Monday is fine with me."));
    play({}, {}, 2.0);
    // The lines' speakers are asked for once the model has finalized all they span: the
    // controller waits on the test's clock, which moves faster than a loaded machine runs
    // the model.
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return engine->audio().diarizer()->finalizedPosition() >= remote.end; }));
    const double systemSeconds =
        static_cast<double>((first.end - first.start) + (second.end - second.start) +
                            (third.end - third.start)) /
        16'000;
    ASSERT_GE(systemSeconds, 6.0);

    // The levels of both channels reached the timeline at the diarizer's positions.
    EXPECT_EQ(timeline.channel(first.start, first.end), Channel::system);
    EXPECT_EQ(timeline.channel(local.start, local.end), Channel::microphone);

    hear(QStringLiteral("we should ship the release on friday"), first);
    hear(QStringLiteral("the tests have passed on every machine we have"), second);
    hear(QStringLiteral("then the notes go out to the whole team tomorrow"), third);
    hear(QStringLiteral("i think the tests need another day"), local);
    hear(QStringLiteral("let us wait until monday"), again);
    hear(QStringLiteral("monday is fine with me"), remote);
    settle();

    const auto shown = speakers();
    ASSERT_EQ(shown.size(), 6u);
    ASSERT_TRUE(shown[0]);
    const int system = *shown[0];
    ASSERT_TRUE(shown[3]);
    const int microphone = *shown[3];
    EXPECT_NE(microphone, system) << "the microphone's voice was split off";
    EXPECT_GE(microphone, SpeakerSplitter::firstCreatedId);
    EXPECT_EQ(shown, (std::vector<std::optional<int>>{system, system, system, microphone,
                                                      microphone, system}));
    const SpeakerSplitter& splitter = engine->speakers().splitter();
    EXPECT_EQ(splitter.channelChildren.at(system), microphone);
    EXPECT_EQ(splitter.channelOf(system), Channel::system);

    // A new capture start forgets the levels heard before it.
    engine->audio().startAudio();
    EXPECT_EQ(timeline.channel(first.start, first.end), std::nullopt);
}

} // namespace
} // namespace corvela
