/*
 * Checks which sources AudioInputDevice lists, which one it chooses and how a held snapshot
 * shields callers from changes on the server. The class works through static methods, so the
 * server and the hold count outlive a single test. The fixture therefore installs a fake server
 * before each test and takes it away afterwards, with any holds undone.
 */
#include "audio/AudioInputDevice.h"

#include "platform/sound/FakeSoundServer.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Source = SoundServer::Source;

class AudioInputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { AudioInputDevice::useServer(server_); }
    void TearDown() override {
        // Two releases, because a test here holds the snapshot at most twice and may end early on
        // a failed assertion. Surplus releases do nothing.
        AudioInputDevice::releaseSnapshot();
        AudioInputDevice::releaseSnapshot();
        AudioInputDevice::useServer(nullptr);
    }

    std::shared_ptr<FakeSoundServer> server_ = std::make_shared<FakeSoundServer>();
};

TEST_F(AudioInputDeviceTest, ListsInputSourcesWithoutMonitors) {
    // Source 2 is left out as a monitor and source 3 because it has no channels; the others keep
    // the server's order.
    server_->setSources({
        {1, "alsa_input.usb", "USB Microphone", 48'000, 2, false},
        {2, "alsa_output.speaker.monitor", "Monitor of Speaker", 48'000, 2, true},
        {3, "silent", "No channels", 48'000, 0, false},
        {4, "alsa_input.pci", "Built-in Audio", 44'100, 1, false},
    });
    EXPECT_EQ(AudioInputDevice::available(),
              (std::vector<AudioInputDevice>{{1, "alsa_input.usb", "USB Microphone"},
                                             {4, "alsa_input.pci", "Built-in Audio"}}));

    server_->setDown(SoundServer::Error{6, "Connection refused"});
    // An unreachable server looks like one without inputs: callers get an empty list and no
    // default, not an error.
    EXPECT_TRUE(AudioInputDevice::available().empty());
    EXPECT_FALSE(AudioInputDevice::systemDefault());
}

TEST_F(AudioInputDeviceTest, ChoosesTheSavedDeviceThenALoopbackThenTheDefault) {
    const std::vector<Source> withLoopback = {
        {1, "alsa_input.usb", "USB Microphone", 48'000, 2, false},
        {7, "blackhole", "BlackHole 2ch", 48'000, 2, false},
    };
    const std::vector<Source> plain = {
        {1, "alsa_input.usb", "USB Microphone", 48'000, 2, false},
        {4, "alsa_input.pci", "Built-in Audio", 44'100, 1, false},
    };
    struct Case {
        std::vector<Source> sources;
        std::optional<std::string> defaultSource;
        std::string saved;
        std::optional<std::uint32_t> chosen;
    };
    for (const Case& c : {
             // A saved device that is present wins even over a loopback. Once it is gone, source 7
             // is chosen although the default is source 1.
             Case{withLoopback, "alsa_input.usb", "alsa_input.usb", 1},
             Case{withLoopback, "alsa_input.usb", "gone-device", 7},
             Case{withLoopback, "alsa_input.usb", "", 7},
             Case{plain, "alsa_input.pci", "", 4},
             Case{plain, "alsa_input.pci", "gone-device", 4},
             Case{{}, std::nullopt, "", std::nullopt},
         }) {
        server_->setSources(c.sources);
        server_->setDefaultSource(c.defaultSource);
        auto chosen = AudioInputDevice::choose(c.saved);
        // Has to stop the test on a mismatch, since *c.chosen below is valid only when both sides
        // have a value.
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << c.saved;
        if (chosen) {
            EXPECT_EQ(chosen->id, *c.chosen) << c.saved;
        }
    }
}

TEST_F(AudioInputDeviceTest, AHeldSnapshotAnswersUntilTheLastRelease) {
    // A release without a hold leaves the count at 0, so one hold is undone by one release.
    AudioInputDevice::releaseSnapshot();
    server_->setSources({{1, "mic", "Mic", 48'000, 1, false}});
    server_->setDefaultSource("mic");
    AudioInputDevice::holdSnapshot();
    AudioInputDevice::holdSnapshot();

    // Nothing was queried since the hold, so the old answers below show that holdSnapshot() itself
    // reads the server, both the list and the default.
    server_->setSources({{2, "other", "Other", 48'000, 1, false}});
    server_->setDefaultSource("other");
    EXPECT_EQ(AudioInputDevice::available(), (std::vector<AudioInputDevice>{{1, "mic", "Mic"}}));
    EXPECT_EQ(AudioInputDevice::systemDefault(), (AudioInputDevice{1, "mic", "Mic"}));

    // One of two holds is left, so the old list still answers.
    AudioInputDevice::releaseSnapshot();
    EXPECT_EQ(AudioInputDevice::available().front().uid, "mic");
    AudioInputDevice::releaseSnapshot();
    EXPECT_EQ(AudioInputDevice::available(),
              (std::vector<AudioInputDevice>{{2, "other", "Other"}}));
    EXPECT_EQ(AudioInputDevice::systemDefault(), (AudioInputDevice{2, "other", "Other"}));
}

} // namespace
} // namespace corvela
