/*
 * Builds the controller's services on an in-memory sound server and gated recognizers, then takes
 * the controller down once its work has ended.
 */
#include "StartScreenHome.h"

#include "audio/AudioInputDevice.h"

#include "WaitUntil.h"

namespace corvela::test {

Services StartScreenHome::services() {
    AudioInputDevice::useServer(sound);
    sound->setSources({kMicrophone});
    Services made = home.services();
    made.settings->setValue("defaultLanguage", QStringLiteral("en"));
    made.recognizers = recognizers;
    made.soundServer = sound;
    return made;
}

void StartScreenHome::makeEngine(Services made) {
    settings = made.settings;
    engine = std::make_unique<Engine>(std::move(made));
    engine->applyAiSettings();
}

void StartScreenHome::TearDown() {
    screen.reset();
    if (engine->eventActive()) {
        engine->endSession(std::nullopt);
    }
    // A recognition still held at its gate would keep the wait below from ending, so the gates
    // open first; the engine goes only after both tasks have stopped.
    recognizers->releaseAll();
    EXPECT_TRUE(pelnor::test::waitUntil([this] {
        return !engine->recognizer().lastStart().running() &&
               !engine->session().savingTask().running();
    }));
    engine.reset();
    home.runOutSleeps();
    AudioInputDevice::useServer(nullptr);
}

} // namespace corvela::test
