/*
 * Exercises two controls of the AI service settings, the key field and the service picker, each
 * loaded alone on a whole engine. Clicks and keys go in through the Screen helper; results are
 * read from the properties of the QML items and from signal spies. The fixture makes only the
 * engine, and each test builds its own screen, because the two views take different initial
 * properties.
 */
#include "settings/screens/ProviderRows.h"

#include "session/Engine.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// The AI service's controls on the whole controller in a temporary home, with fakes only at
// the platform edge.
class SettingsControlsView : public ::testing::Test {
protected:
    void SetUp() override {
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.recognizers = recognizers;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    void TearDown() override {
        // The order matters: the view points at the engine, so it goes first, and a recognizer
        // start still held at its gate has to be released before the wait for its end can succeed.
        screen.reset();
        recognizers->releaseAll();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }
    // Storing the language is followed by applyAiSettings, the same two steps as in SetUp, so the
    // running engine takes it up.
    void switchLanguage(const QString& lang) {
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }

    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::unique_ptr<Engine> engine;
    // Declared after the engine, so it is also destroyed before it.
    std::unique_ptr<Screen> screen;
};

TEST_F(SettingsControlsView, TheKeyIsMaskedUntilRevealedAndTheEntryKeepsTextCursorAndFocus) {
    screen = std::make_unique<Screen>(
        QStringLiteral("Pelnor.Settings"), QStringLiteral("ApiKeyField"),
        QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())},
                    {QStringLiteral("title"), QStringLiteral("API Key (sk-…)")}},
        QSize(360, 0));
    ASSERT_TRUE(screen->ready());
    // The signal is looked up by its text, as the root is known here only as a QQuickItem with no
    // C++ signal to point at.
    QSignalSpy submitted(screen->root(), SIGNAL(submitted()));
    QQuickItem* entry = screen->find(QStringLiteral("api-key-entry"));
    QQuickItem* reveal = screen->find(QStringLiteral("api-key-reveal"));
    ASSERT_TRUE(entry && reveal);
    EXPECT_EQ(entry->property("placeholderText").toString(), "API Key (sk-…)");
    EXPECT_EQ(Screen::accessibleName(reveal), "Show the key");

    // Toggled while the focus is elsewhere, the focus stays there.
    ASSERT_TRUE(screen->click(reveal));
    EXPECT_FALSE(entry->hasActiveFocus());
    EXPECT_FALSE(reveal->hasActiveFocus());
    // The second click hides the key again, so the typing below starts in the masked state.
    ASSERT_TRUE(screen->click(reveal));

    ASSERT_TRUE(screen->click(entry));
    ASSERT_TRUE(entry->hasActiveFocus());
    screen->type(QStringLiteral("sk-secret"));
    EXPECT_EQ(screen->root()->property("text").toString(), "sk-secret");
    // In Qt Quick's TextInput an echo mode of 2 is Password and 0 is Normal.
    EXPECT_EQ(entry->property("echoMode").toInt(), 2) << "masked at first";
    EXPECT_NE(entry->property("displayText").toString(), "sk-secret");
    // "sk-secret" has 9 characters, so two steps left put the cursor at 7. The "x" typed after the
    // reveal lands there and gives "sk-secrxet", which shows that the toggle moved neither the
    // cursor nor the focus.
    screen->key(Qt::Key_Left);
    screen->key(Qt::Key_Left);
    screen->key(Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    screen->grab(QStringLiteral("settings"), QStringLiteral("api-key-masked"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // Revealed while typing: the same text, the cursor where it was, the focus in the entry.
    ASSERT_TRUE(screen->click(reveal));
    EXPECT_EQ(entry->property("echoMode").toInt(), 0);
    EXPECT_EQ(entry->property("displayText").toString(), "sk-secret");
    EXPECT_TRUE(entry->hasActiveFocus());
    EXPECT_EQ(entry->property("cursorPosition").toInt(), 7);
    EXPECT_EQ(Screen::accessibleName(reveal), "Hide the key");
    EXPECT_EQ(Screen::accessibleName(entry), "API Key (sk-…)");
    screen->type(QStringLiteral("x"));
    EXPECT_EQ(screen->root()->property("text").toString(), "sk-secrxet");
    // Enter is a different key code from the Return sent before. The total of 2 means that each of
    // them submitted once.
    screen->key(Qt::Key_Enter);
    EXPECT_EQ(submitted.count(), 2) << "Return submits once in the plain entry too";
    screen->grab(QStringLiteral("settings"), QStringLiteral("api-key-revealed"),
                 [this](const QString& lang) { switchLanguage(lang); });
    EXPECT_EQ(Screen::accessibleName(reveal), "Hide the key") << "back in English";

    // The key is still revealed, so the button's name has to change language in place and keep its
    // "hide" meaning.
    switchLanguage(QStringLiteral("zh"));
    EXPECT_EQ(Screen::accessibleName(reveal), QString::fromUtf8("隐藏 Key 原文"));
}

TEST_F(SettingsControlsView, ThePickerListsTheServicesAndReportsThePickedOne) {
    ProviderRows rows;
    rows.setProviders(AiProvider::offeredServices(*engine->services().settings));
    screen = std::make_unique<Screen>(
        QStringLiteral("Pelnor.Settings"), QStringLiteral("ProviderPicker"),
        QVariantMap{{QStringLiteral("providers"), QVariant::fromValue(&rows)},
                    {QStringLiteral("providerId"), QStringLiteral("openai")}},
        QSize(300, 0));
    ASSERT_TRUE(screen->ready());
    QQuickItem* picker = screen->root();
    // The signal carries the id of the service, and the spy keeps it for the check after the
    // click.
    QSignalSpy picked(picker, SIGNAL(picked(QString)));
    EXPECT_EQ(picker->objectName(), "ai-provider");
    EXPECT_EQ(picker->property("currentText").toString(), "OpenAI");

    // The window grows to hold the open list.
    screen->window()->resize(300, 420);
    ASSERT_TRUE(screen->click(picker));
    // The entries are there only once the list has opened, so the test polls for one with findAll,
    // which may come back empty.
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("ai-provider-local").isEmpty(); }));
    screen->settle();
    // This model was made by the test and is not the engine's, so switching the engine's language
    // does not rename its rows; retranslate does that.
    screen->grab(QStringLiteral("settings"), QStringLiteral("ai-provider-open"),
                 [this, &rows](const QString& lang) {
                     switchLanguage(lang);
                     rows.retranslate();
                 });
    // Each language's font sizes the picker anew, and its window with it: grown and opened
    // again, in English.
    screen->key(Qt::Key_Escape);
    screen->settle();
    screen->window()->resize(300, 420);
    ASSERT_TRUE(screen->click(picker));
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("ai-provider-local").isEmpty(); }));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("ai-provider-local")));
    // Exactly one: opening the list twice and leaving it once by Escape must not have counted as
    // picks. It also guards the front() calls that follow.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.front().front().toString(), "local");

    // The caller's choice is what shows, also after a pick.
    picker->setProperty("providerId", QStringLiteral("deepseek"));
    EXPECT_EQ(picker->property("currentText").toString(), "DeepSeek");
}

} // namespace
} // namespace corvela
