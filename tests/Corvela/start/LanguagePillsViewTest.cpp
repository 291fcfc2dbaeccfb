/*
 * Opens the language pills in a real window over a whole controller, picks languages from their
 * menus by mouse and by keyboard, and checks that the pills, the engine and the stored settings
 * agree. SetUp stores the starting languages and the translator before it builds the engine, and
 * load() shows the view and returns its model. A pick travels from the menu row into the engine
 * and its settings and comes back as the pill's short text. A menu's rows exist only once it has
 * opened, so the tests wait for them before they click.
 */
#include "start/screens/LanguagePills.h"

#include "platform/sound/FakeSoundServer.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// The start screen's language pills on the whole controller in a temporary home, with fakes
// only at the platform edge, and the language model the chosen translator.
class LanguagePillsView : public ::testing::Test {
protected:
    void SetUp() override {
        // Flags depend on the region, so it is fixed here and not taken from the machine the test
        // runs on.
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.settings->setValue("translationBackend", QStringLiteral("gpt"));
        services.settings->setValue("apiProvider", QStringLiteral("openai"));
        services.settings->setValue("targetLanguage", QStringLiteral("zh-Hans"));
        services.recognizers = recognizers;
        // The services are moved away here, so later reads and writes of the settings go through
        // the engine.
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    void TearDown() override {
        // The screen goes first because its view holds a bare pointer to the engine. The
        // recognizers are then released, so that a start still held by them can end before the
        // engine is destroyed.
        screen.reset();
        recognizers->releaseAll();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }

    LanguagePills* load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Start"), QStringLiteral("LanguagePillsView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
            QSize(460, 0));
        if (!screen->ready()) {
            return nullptr;
        }
        // Room for the open menus below the pills (the pills keep their height).
        screen->window()->resize(460, 560);
        screen->settle();
        return screen->root()->property("pills").value<LanguagePills*>();
    }
    void switchLanguage(const QString& lang) {
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    QString settingOf(const char* key) const {
        return engine->services().settings->string(QString::fromLatin1(key));
    }

    test::TempHome home;
    // Shared with the engine's services, so the fixture can still release the recognizers after
    // the engine was given them.
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    // Declared before the screen and so destroyed after it, which keeps the engine alive for as
    // long as the view.
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

TEST_F(LanguagePillsView, ThePillsPickTheRecognitionLanguageAndTheTarget) {
    LanguagePills* pills = load();
    ASSERT_TRUE(pills);
    // The platform recognizer with its list unpublished: its three defaults.
    ASSERT_EQ(engine->recognizerEngine(), RecognizerEngine::whisper);
    EXPECT_EQ(pills->sourceMain()->count(), 3);
    EXPECT_EQ(pills->sourceMore()->count(), 0);
    EXPECT_EQ(pills->sourceShort(), "EN");
    EXPECT_TRUE(pills->sourceLargeFlag());
    QQuickItem* source = screen->find(QStringLiteral("pill-source"));
    ASSERT_TRUE(source);
    screen->grab(QStringLiteral("start"), QStringLiteral("language-pills"),
                 [this](const QString& lang) { switchLanguage(lang); });

    ASSERT_TRUE(screen->click(source));
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("source-ja-JP").isEmpty(); }));
    screen->settle();
    screen->grab(QStringLiteral("start"), QStringLiteral("language-pills-source-menu"),
                 [this](const QString& lang) { switchLanguage(lang); });
    ASSERT_TRUE(screen->click(QStringLiteral("source-ja-JP")));
    EXPECT_EQ(engine->language(), "ja-JP");
    EXPECT_EQ(settingOf("language"), "ja-JP");
    EXPECT_EQ(pills->sourceShort(), "JA");
    // The pill's accessible name has to follow the pick too, or a screen reader would go on naming
    // the old language.
    EXPECT_TRUE(Screen::accessibleName(source).endsWith(u"JA"));

    // No translation keeps the stored target; a language turns translation on again.
    ASSERT_TRUE(screen->click(QStringLiteral("pill-target")));
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("target-off").isEmpty(); }));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("target-off")));
    EXPECT_FALSE(engine->translateEnabled());
    // Turning translation off is kept apart from the target: the pill's code is empty while the
    // setting still holds zh-Hans.
    EXPECT_EQ(settingOf("targetLanguage"), "zh-Hans");
    EXPECT_EQ(pills->targetShort(), "Off");
    EXPECT_TRUE(pills->targetCode().isEmpty());
    screen->settle();
    screen->grab(QStringLiteral("start"), QStringLiteral("language-pills-off"),
                 [this](const QString& lang) { switchLanguage(lang); });

    ASSERT_TRUE(screen->click(QStringLiteral("pill-target")));
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("target-fr").isEmpty(); }));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("target-fr")));
    EXPECT_TRUE(engine->translateEnabled());
    EXPECT_EQ(settingOf("targetLanguage"), "fr");
    EXPECT_EQ(pills->targetCode(), "fr");
    EXPECT_EQ(pills->targetShort(), "FR");
    EXPECT_TRUE(pills->targetLargeFlag());
    screen->settle();
    screen->grab(QStringLiteral("start"), QStringLiteral("language-pills-on"),
                 [this](const QString& lang) { switchLanguage(lang); });
}

// A menu is made as it first opens, its rows with it; opened from the keyboard, its language
// rows are there to walk through and pick from, and the menu and its rows stay for the next
// time.
TEST_F(LanguagePillsView, AMenuIsMadeAsItOpensAndTheKeyboardPicksFromIt) {
    LanguagePills* pills = load();
    ASSERT_TRUE(pills);
    ASSERT_GT(pills->targets()->count(), 1);
    const auto findMenu = [this](const char* name) {
        return screen->root()->findChild<QObject*>(QString::fromLatin1(name));
    };
    // Neither menu may exist before its pill is used; the search by object name returns null until
    // then.
    EXPECT_FALSE(findMenu("target-menu"));
    EXPECT_FALSE(findMenu("source-menu"));

    QQuickItem* pill = screen->find(QStringLiteral("pill-target"));
    ASSERT_TRUE(pill);
    // Space goes to the item with the focus, so the pill is given it first, as if it had been
    // reached with Tab.
    pill->forceActiveFocus(Qt::TabFocusReason);
    screen->key(Qt::Key_Space);
    QObject* menu = findMenu("target-menu");
    ASSERT_TRUE(menu);
    const auto count = [menu] { return menu->property("count").toInt(); };
    const auto current = [menu] {
        QQuickItem* row = nullptr;
        // The menu is known here only as a QObject, so its itemAt is called by name. With no
        // current row there is no item, and the name comes back empty.
        QMetaObject::invokeMethod(menu, "itemAt", qReturnArg(row),
                                  menu->property("currentIndex").toInt());
        return row ? row->objectName() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    // Two entries stand beside the languages, so five targets would make a menu of seven.
    EXPECT_EQ(count(), 2 + pills->targets()->count());
    // At most one step per entry: if the French row is never reached the loop still ends, and the
    // check after it reports the row it stopped on.
    for (int i = 0; i < count() && current() != u"target-fr"; ++i) {
        screen->key(Qt::Key_Down);
    }
    ASSERT_EQ(current(), "target-fr");
    screen->key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(settingOf("targetLanguage"), "fr");
    EXPECT_EQ(pills->targetShort(), "FR");

    // Opened again, the menu and its rows are the same ones, and the pick is marked.
    ASSERT_TRUE(screen->click(pill));
    // The same pointer shows that the menu was kept and not made again.
    EXPECT_EQ(findMenu("target-menu"), menu);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(count(), 2 + pills->targets()->count());
    const QList<QQuickItem*> french = screen->findAll(QStringLiteral("target-fr"));
    // Exactly one French row: rows added anew on each opening would show up here as a second.
    ASSERT_EQ(french.size(), 1);
    EXPECT_TRUE(french.front()->property("checked").toBool());
}

} // namespace
} // namespace corvela
