// A program without the plugins where Qt looks for them, as the program is when they were not
// installed beside it.
#include "platform/location/PluginPositionSource.h"
#include "platform/playback/Playback.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

// The answer and the reason travel apart: authorization() returns Denied at once, while the
// failure text comes through the callback when the event loop runs. Asking twice must still give
// one failure.
TEST(MissingPluginTest, WithoutItsPluginThePositionSourceIsDeniedAndSaysWhyOnce) {
    PluginPositionSource source;
    QStringList failures;
    std::optional<PositionSource::Authorization> answered;
    source.onFailure = [&](const std::string& error) {
        failures.append(QString::fromStdString(error));
    };
    source.onAuthorizationChanged = [&](PositionSource::Authorization status) {
        answered = status;
    };
    EXPECT_EQ(source.authorization(), PositionSource::Authorization::Denied);
    EXPECT_EQ(source.authorization(), PositionSource::Authorization::Denied);
    EXPECT_TRUE(failures.isEmpty()) << "answered inside the call";
    // QTRY_COMPARE runs the event loop while it waits, which lets the postponed failure arrive.
    QTRY_COMPARE(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("cannot open the plugin pelnor-location: ")))
        << failures[0].toStdString();

    // A request is still answered after the plugin failed to open, so a caller waiting for the
    // callback is not left hanging.
    source.requestAuthorization();
    QTRY_VERIFY(answered.has_value());
    EXPECT_EQ(*answered, PositionSource::Authorization::Denied);
    source.requestLocation();
    QTRY_COMPARE(failures.size(), 2);
    // A location request reports the failure again, with the same text as the first.
    EXPECT_EQ(failures[1], failures[0]);
}

// No player comes back as an error value, so the caller can show the reason.
TEST(MissingPluginTest, WithoutItsPluginNoPlayerIsMadeAndTheReasonNamesThePlugin) {
    const auto player = Playback::makePlayer();
    ASSERT_FALSE(player);
    EXPECT_TRUE(
        player.error().startsWith(QStringLiteral("cannot open the plugin pelnor-playback: ")))
        << player.error().toStdString();
}

} // namespace
} // namespace corvela
