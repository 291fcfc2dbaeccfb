#pragma once

#include "platform/sound/FakeSoundServer.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "Screen.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvela::test {

// The start screen's and the end form's tests: the whole controller in a temporary home,
// with fakes only at the platform edge (a microphone on a sound server in memory, gated
// recognizers). The tear-down ends a running session and lets its work finish.
class StartScreenHome : public ::testing::Test {
protected:
    static inline const SoundServer::Source kMicrophone{1,      "usb", "USB Microphone",
                                                        16'000, 1,     false};

    // The home's services with the fakes, in English.
    Services services();
    // The controller of `made`, with its AI settings applied.
    void makeEngine(Services made);
    void TearDown() override;

    TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
    std::shared_ptr<Settings> settings;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

} // namespace corvela::test
