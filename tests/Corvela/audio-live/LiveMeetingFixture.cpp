#include "LiveMeetingFixture.h"

#include "audio/AudioInputDevice.h"
#include "hub/http/ModelRegistry.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/speechanalyzer/WhisperSpeechPlatform.h"
#include "recognition/CaptionModel.h"
#include "recognition/ClassicTranscriber.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "session/StandardRecognizers.h"
#include "settings/Settings.h"

#include "TestModels.h"
#include "WaitUntil.h"

#include <filesystem>

namespace corvela::test {

using pelnor::test::waitUntil;

void LiveMeetingFixture::SetUp() {
    ASSERT_TRUE(daemon.start());
    server = std::make_shared<PulseSoundServer>(daemon.server());
    AudioInputDevice::useServer(server);
    pelnor::speech::ModelRegistry::setBaseURL("https://hub.pelnor.invalid");
}

void LiveMeetingFixture::TearDown() {
    AudioInputDevice::useServer(nullptr);
    std::filesystem::remove_all(ModelStore::modelsFolder().toStdString());
}

Services LiveMeetingFixture::services(const QString& source) {
    Services made = home.services();
    made.clock = pelnor::system_clock();
    made.soundServer = server;
    WhisperModelFile model;
    model.folder = home.path("no-whisper-model").toStdString();
    // The checklist asks the same engines as the recognizers, as in the program.
    made.speechAnalyzer = std::make_shared<WhisperSpeechPlatform>(model);
    made.classicSpeech = std::make_shared<PocketSphinxEngine>();
    made.recognizers = std::make_shared<StandardRecognizers>(
        made.speechAnalyzer, made.classicSpeech, made.settings, made.clock, made.log);
    made.settings->setValue("audioSource", source);
    return made;
}

void LiveMeetingFixture::installDiarizer() {
    pelnor::test::install_test_model("sortformer-tiny.onnx",
                                     ModelStore::sortformerPath().toStdString());
}

std::string LiveMeetingFixture::say(const std::string& name, const std::string& text,
                                    const std::string& voice) {
    const std::string file = daemon.folder() + '/' + name + ".wav";
    const int code = daemon.run("espeak-ng " + voice + " -w '" + file + "' '" + text + "'");
    EXPECT_EQ(code, 0) << "espeak-ng: " << text;
    return code == 0 ? file : std::string();
}

::testing::AssertionResult LiveMeetingFixture::listening(Engine& engine) {
    if (!waitUntil([&] { return engine.recognizer().box().current() != nullptr; })) {
        return ::testing::AssertionFailure() << "no recognizer runs";
    }
    if (!waitUntil([&] { return engine.audio().audioClock().cursor() > 16'000; })) {
        return ::testing::AssertionFailure() << "the capture counts no sound";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LiveMeetingFixture::play(Engine& engine,
                                                    const std::string& command) const {
    const std::int64_t before = engine.audio().audioClock().cursor();
    if (const int code = daemon.run(command); code != 0) {
        return ::testing::AssertionFailure() << command << " exits with " << code;
    }
    const std::int64_t played = engine.audio().audioClock().cursor();
    if (played <= before) {
        return ::testing::AssertionFailure() << "the capture stood still while " << command;
    }
    if (!waitUntil([&] { return engine.audio().audioClock().cursor() > played + 16'000; })) {
        return ::testing::AssertionFailure() << "the capture stopped after " << command;
    }
    return ::testing::AssertionSuccess();
}

// How long the recognizer may take to decode what was played: seconds alone, and over two
// minutes with the machine's cores loaded many times over. Only a failing test waits this
// long, still inside the test run's limit.
constexpr std::chrono::minutes kDecodeLimit(4);

::testing::AssertionResult LiveMeetingFixture::caughtUp(Engine& engine, std::size_t lines) {
    const auto classic =
        std::dynamic_pointer_cast<ClassicTranscriber>(engine.recognizer().box().current());
    if (!classic) {
        return ::testing::AssertionFailure() << "no classic recognizer runs";
    }
    const CaptionModel& captions = engine.captions().captions();
    // Everything the capture counted so far was fed to the recognizer before it was counted
    // (play() waits for a second past the speech). Once the recognizer has nothing left to
    // decode, its results for all of it are out in its event stream; the next turn of the
    // event loop hands them to the captions.
    bool decoded = false;
    const bool done = waitUntil(
        [&] {
            if (!decoded) {
                decoded = classic->backlogSeconds() == 0;
                return false;
            }
            const bool heard = !captions.archive.empty() ||
                               (captions.partialActive && !captions.lines.back().text.isEmpty());
            // No final line waits for its speaker.
            const bool committing = engine.captions().commitChain().running();
            return heard && !committing && captions.archive.size() >= lines;
        },
        kDecodeLimit);
    if (done) {
        return ::testing::AssertionSuccess();
    }
    std::string heard;
    for (const auto& [id, text] : captions.archive) {
        heard += text.toStdString() + " | ";
    }
    return ::testing::AssertionFailure()
           << "the recognizer did not catch up with " << lines << " lines ("
           << (decoded ? "all decoded" : "still decoding") << "): " << heard << "partial: "
           << (captions.partialActive ? captions.lines.back().text.toStdString() : std::string());
}

} // namespace corvela::test
