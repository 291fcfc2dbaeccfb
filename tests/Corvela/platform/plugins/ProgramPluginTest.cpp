/*
 * Checks that plugins are opened on first use and that their answers come later through the event
 * loop. Whether a Qt library is already mapped into the process shows when the opening happens.
 * The fixture first adds the plugin directory to Qt's search paths; the tests then go through the
 * position source, the player and the plugin opener itself. The opener's refusals are checked by
 * their text.
 */
#include "platform/plugins/ProgramPlugin.h"
#include "platform/location/PluginPositionSource.h"
#include "platform/location/PositionSourceFactory.h"
#include "platform/playback/Playback.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>

namespace corvela {
namespace {

// RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
// load it. Such a handle still adds a reference, which dlclose() gives back.
bool mapped(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

class ProgramPluginTest : public ::testing::Test {
protected:
    void SetUp() override { QCoreApplication::addLibraryPath(QStringLiteral(PELNOR_PLUGIN_DIR)); }
};

TEST_F(ProgramPluginTest, ThePositionSourceMapsQtPositioningOnTheFirstQuestionAndForwardsAnswers) {
    PluginPositionSource source;
    std::optional<PositionSource::Authorization> answered;
    source.onAuthorizationChanged = [&](PositionSource::Authorization status) {
        answered = status;
    };
    // Holds only while nothing else in this process has mapped the library, whether by linking or
    // in an earlier test.
    EXPECT_FALSE(mapped("libQt6Positioning.so.6")) << "mapped before the first question";
    const PositionSource::Authorization status = source.authorization();
    EXPECT_TRUE(mapped("libQt6Positioning.so.6"));
    // The plugin's source answers through this one, later.
    source.requestAuthorization();
    EXPECT_FALSE(answered);
    QTRY_VERIFY(answered.has_value());
    EXPECT_EQ(*answered, status);
}

TEST_F(ProgramPluginTest, APlayerMapsQtMultimediaAndAnswersItsOpeningLater) {
    EXPECT_FALSE(mapped("libQt6Multimedia.so.6")) << "mapped before the first player";
    auto player = Playback::makePlayer();
    ASSERT_TRUE(player) << player.error().toStdString();
    EXPECT_TRUE(mapped("libQt6Multimedia.so.6"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not a recording.m4a"));
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Plain text under a recording's name, so the file exists but opening it as media has to fail.
    broken.write("not a recording");
    broken.close();
    std::optional<bool> opened;
    (*player)->onOpened = [&](bool ok) {
        // The optional is still empty at the first answer; a second answer would find it set.
        EXPECT_FALSE(opened) << "answered twice";
        opened = ok;
        player->reset(); // the receiver may drop the player in its answer
    };
    (*player)->open(file.toStdString());
    EXPECT_FALSE(opened) << "answered inside open()";
    QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), 20000);
    EXPECT_FALSE(*opened);
    // The expected still holds its value, but the pointer in it was emptied by the callback.
    EXPECT_FALSE(*player);
}

TEST_F(ProgramPluginTest, APluginThatIsMissingOrOfAnotherKindIsRefusedWithTheReason) {
    const auto missing =
        ProgramPlugin::open<PositionSourceFactory>(QStringLiteral("pelnor-nothing"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(
        missing.error().startsWith(QStringLiteral("cannot open the plugin pelnor-nothing: ")))
        << missing.error().toStdString();
    // Qt's own image plugin for SVG, among the plugins Qt finds.
    const auto other =
        ProgramPlugin::open<PositionSourceFactory>(QStringLiteral("imageformats/qsvg"));
    // The file is a real plugin that Qt can find, so the refusal rests on its interface and not on
    // a missing file.
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), QStringLiteral("imageformats/qsvg is not the plugin "
                                            "org.pelnor.Corvela.PositionSourceFactory/1"));
}

} // namespace
} // namespace corvela
