#include "languages/screens/LanguageEntries.h"
#include "languages/screens/LanguageTitle.h"

#include "languages/L10n.h"
#include "platform/sound/FakeSoundServer.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// The language views on the whole controller in a temporary home, with fakes only at the
// platform edge, shown on an empty page of their own.
class LanguageViews : public ::testing::Test {
protected:
    void SetUp() override {
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.recognizers = recognizers;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
        screen = std::make_unique<Screen>(QStringLiteral("QtQuick"), QStringLiteral("Item"),
                                          QVariantMap{}, QSize(460, 300));
    }
    void TearDown() override {
        screen.reset();
        recognizers->releaseAll();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }

    // One of the module's views made on the page with its properties.
    QObject* make(const char* type, QVariantMap properties) {
        QQmlComponent component(&screen->engine(), QStringLiteral("Pelnor.Languages"),
                                QString::fromLatin1(type));
        QObject* made = component.createWithInitialProperties(properties);
        EXPECT_TRUE(made) << component.errorString().toStdString();
        if (auto* item = qobject_cast<QQuickItem*>(made)) {
            item->setParentItem(screen->root());
        }
        if (made) {
            made->setParent(screen->root());
        }
        return made;
    }
    QObject* makeMenu() {
        QQmlComponent component(&screen->engine(), QStringLiteral("QtQuick.Controls"),
                                QStringLiteral("Menu"));
        QObject* menu = component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(screen->root())}});
        EXPECT_TRUE(menu) << component.errorString().toStdString();
        if (menu) {
            menu->setParent(screen->root());
        }
        return menu;
    }
    void switchLanguage(const QString& lang) {
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    QVariant engineValue() const { return QVariant::fromValue(engine.get()); }

    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::unique_ptr<Engine> engine;
    // The entries of a "more" menu, kept by the test as a view model keeps them.
    LanguageEntries entries;
    std::unique_ptr<Screen> screen;
};

TEST_F(LanguageViews, AFlagAGlobeOrNothing) {
    const struct {
        const char* code;
        bool shown;
        bool flag;
    } cases[] = {{"zh-Hans", true, true}, {"", true, false}, {"sw", false, false}};
    for (const auto& c : cases) {
        auto* icon = qobject_cast<QQuickItem*>(
            make("FlagIcon", {{QStringLiteral("code"), QString::fromLatin1(c.code)},
                              {QStringLiteral("size"), 30}}));
        ASSERT_TRUE(icon) << c.code;
        screen->settle();
        EXPECT_EQ(icon->isVisible(), c.shown) << c.code;
        EXPECT_EQ(icon->width(), 30) << c.code;
        QQuickItem* flag = icon->findChild<QQuickItem*>(QStringLiteral("flag-image"));
        QQuickItem* globe = icon->findChild<QQuickItem*>(QStringLiteral("flag-globe"));
        ASSERT_TRUE(flag && globe);
        EXPECT_EQ(flag->isVisible(), c.flag) << c.code;
        EXPECT_EQ(globe->isVisible(), c.shown && !c.flag) << c.code;
        delete icon;
    }
}

TEST_F(LanguageViews, TheLabelNamesTheLanguageInTheInterfaceLanguage) {
    auto* label = qobject_cast<QQuickItem*>(
        make("LanguageLabel", {{QStringLiteral("engine"), engineValue()},
                               {QStringLiteral("code"), QStringLiteral("ja")}}));
    ASSERT_TRUE(label);
    screen->settle();
    EXPECT_EQ(label->objectName(), "language-ja");
    EXPECT_EQ(label->property("text").toString(), "Japanese");
    EXPECT_EQ(Screen::accessibleName(label), "Japanese");
    EXPECT_EQ(Screen::accessibleRole(label), QAccessible::MenuItem);

    switchLanguage(QStringLiteral("zh"));
    EXPECT_EQ(label->property("text").toString(), LanguageCatalog::displayName("ja"));
    EXPECT_NE(label->property("text").toString(), "Japanese");
    label->setProperty("name", QStringLiteral("我的"));
    label->setProperty("short", true);
    EXPECT_EQ(label->property("text").toString(), "我的");
}

TEST_F(LanguageViews, TheMoreMenuIsThereOnlyWithEntriesAndReportsThePick) {
    QObject* menu = makeMenu();
    ASSERT_TRUE(menu);
    QObject* more =
        make("MoreLanguagesMenu", {{QStringLiteral("engine"), engineValue()},
                                   {QStringLiteral("menu"), QVariant::fromValue(menu)},
                                   {QStringLiteral("entries"), QVariant::fromValue(&entries)}});
    ASSERT_TRUE(more);
    QSignalSpy picked(more, SIGNAL(picked(QString)));
    EXPECT_EQ(menu->property("count").toInt(), 0) << "no empty submenu";

    entries.setEntries({{QStringLiteral("ja")}, {QStringLiteral("ko")}, {QString()}});
    ASSERT_EQ(menu->property("count").toInt(), 1);
    auto* submenu = more->property("more").value<QObject*>();
    ASSERT_TRUE(submenu);
    EXPECT_EQ(submenu->objectName(), "more-languages");
    EXPECT_EQ(submenu->property("title").toString(), "More languages");
    EXPECT_EQ(submenu->property("count").toInt(), 3);

    QMetaObject::invokeMethod(menu, "open");
    QMetaObject::invokeMethod(submenu, "open");
    ASSERT_TRUE(waitUntil([&] { return submenu->property("opened").toBool(); }));
    screen->settle();
    screen->grab(QStringLiteral("languages"), QStringLiteral("more-languages"),
                 [this](const QString& lang) { switchLanguage(lang); });
    EXPECT_EQ(submenu->property("title").toString(), "More languages") << "back in English";

    ASSERT_TRUE(screen->click(QStringLiteral("language-ko")));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.front().front().toString(), "ko");

    // The submenu follows its entries and goes with the last one.
    entries.setEntries({{QStringLiteral("fr")}});
    EXPECT_EQ(submenu->property("count").toInt(), 1);
    entries.setEntries({});
    EXPECT_EQ(menu->property("count").toInt(), 0);
}

} // namespace
} // namespace corvela
