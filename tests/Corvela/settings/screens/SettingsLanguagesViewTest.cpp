// The settings window in the interface languages: no English left after a live switch to
// Japanese or German, and one name for the endpoint field in every language.
#include "session/Engine.h"
#include "settings/Settings.h"

#include "audio/AudioInputDevice.h"
#include "platform/sound/FakeSoundServer.h"

#include "LeftInEnglish.h"
#include "Screen.h"
#include "TempHome.h"

#include <QQuickItem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::Screen;
using ::testing::IsEmpty;

// Runs the whole settings form against a real engine, a temporary home and a fake sound server.
// The test, the engine and the form share one Settings object, so a language written by a test
// reaches the form without the window being reopened.
class SettingsLanguagesView : public ::testing::Test {
protected:
    void SetUp() override {
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        // Both pointers are kept here because services is moved into the engine below and cannot
        // be asked afterwards.
        settings = services.settings;
        sound = std::static_pointer_cast<FakeSoundServer>(services.soundServer);
        sound->setSources({{1, "usb-headset", "USB Headset", 16'000, 1, false}});
        AudioInputDevice::useServer(sound);
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Settings"), QStringLiteral("SettingsFormView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
            QSize(540, 720));
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(screen->ready());
    }
    void TearDown() override {
        // The window was given the engine as a raw pointer, so it has to go before the engine
        // does. The static sound server hook is cleared last, once nothing here can still capture.
        screen.reset();
        engine->audio().stopCapture();
        engine.reset();
        AudioInputDevice::useServer(nullptr);
    }
    // Storing the language is followed by applyAiSettings, and settle lets the window catch up
    // before a test reads its texts.
    void switchLanguage(const QString& lang) {
        settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
        screen->settle();
    }

    test::TempHome home;
    std::shared_ptr<FakeSoundServer> sound;
    std::shared_ptr<Settings> settings;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

TEST_F(SettingsLanguagesView, TheFormLeavesNoEnglishAfterALiveSwitch) {
    // A control for the loop below: the search must find English while the form is English, or its
    // empty results would prove nothing.
    ASSERT_THAT(test::leftInEnglish(*screen, QStringLiteral("de")), ::testing::Not(IsEmpty()))
        << "the English form is English";
    for (const QString& lang : {QStringLiteral("ja"), QStringLiteral("de")}) {
        switchLanguage(lang);
        EXPECT_THAT(test::leftInEnglish(*screen, lang), IsEmpty()) << lang.toStdString();
        test::grabIn(*screen, QStringLiteral("settings"), QStringLiteral("form-languages"), lang);
    }
}

TEST_F(SettingsLanguagesView, TheEndpointFieldHasTheSetupSheetsName) {
    const std::pair<const char*, const char*> names[] = {
        {"zh", "端点"}, {"en", "Endpoint"}, {"de", "Endpunkt"}};
    for (const auto& [lang, name] : names) {
        // The language codes are plain ASCII, but the expected names are not, so those are decoded
        // as UTF-8.
        switchLanguage(QString::fromLatin1(lang));
        EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("ai-endpoint"))),
                  QString::fromUtf8(name))
            << lang;
    }
}

} // namespace
} // namespace corvela
