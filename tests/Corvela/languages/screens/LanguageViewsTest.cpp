/*
 * Makes the language views from their QML module and checks them as a user meets them: visible
 * parts, pixels of the grabbed page, accessible names, menu rows and clicks. Each view gets its
 * properties at creation, the engine among them where it needs one, and is hung on the root of a
 * Screen. Changing the interface language goes through the engine's settings while the views stay
 * alive, so their texts must follow. Menus fill in as they open, so tests open them and wait
 * before they click or grab.
 */
#include "languages/screens/LanguageEntries.h"
#include "languages/screens/LanguageTitle.h"

#include "languages/L10n.h"
#include "platform/sound/FakeSoundServer.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "Contrast.h"
#include "GatedRecognizers.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::contrast;
using test::Screen;

// The language views on the whole controller in a temporary home, with fakes only at the
// platform edge, shown on an empty page of their own.
class LanguageViews : public ::testing::Test {
protected:
    // Region and default language are set before the engine is made, so it starts in English
    // whatever the machine's locale is.
    void SetUp() override {
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        // Shared with the fixture, which needs the same recognizers in TearDown to release them.
        services.recognizers = recognizers;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
        screen = std::make_unique<Screen>(QStringLiteral("QtQuick"), QStringLiteral("Item"),
                                          QVariantMap{}, QSize(460, 300));
    }
    // The page goes first because its views hold a plain pointer to the engine. Then the gates
    // open and the wait lets the last recognizer start finish, so that no start is still running
    // when the engine is destroyed.
    void TearDown() override {
        screen.reset();
        recognizers->releaseAll();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }

    // One of the module's views made on the page with its properties.
    QObject* make(const char* type, QVariantMap properties) {
        // The component is local to the call; the object it makes lives on after it.
        QQmlComponent component(&screen->engine(), QStringLiteral("Pelnor.Languages"),
                                QString::fromLatin1(type));
        QObject* made = component.createWithInitialProperties(properties);
        EXPECT_TRUE(made) << component.errorString().toStdString();
        // The visual parent is what puts an item on the page. The QObject parent set below is
        // separate and decides who deletes the object; a view that is no item gets that one only.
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
        // A Menu is a popup and not an item, so its place on the page comes from its "parent"
        // property, while setParent below settles who deletes it.
        QObject* menu = component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(screen->root())}});
        EXPECT_TRUE(menu) << component.errorString().toStdString();
        if (menu) {
            menu->setParent(screen->root());
        }
        return menu;
    }
    void switchLanguage(const QString& lang) {
        // The setting is written first; applyAiSettings then has the engine take it up, as in
        // SetUp.
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    // Gives QML a plain pointer; the engine stays owned by the fixture.
    QVariant engineValue() const { return QVariant::fromValue(engine.get()); }

    // Members are destroyed in reverse order: the page before the entries and engine its views
    // point to, and the engine before the home folder it works in.
    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::unique_ptr<Engine> engine;
    // The entries of a "more" menu, kept by the test as a view model keeps them.
    LanguageEntries entries;
    std::unique_ptr<Screen> screen;
};

// The three codes cover the three outcomes: a flag for "zh-Hans", the globe for automatic
// detection, and nothing for "sw", whose region has no image.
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
        // The width holds for the hidden icon too.
        EXPECT_EQ(icon->width(), 30) << c.code;
        // Both children are looked up in every case, as they exist even when hidden; only their
        // visibility tells the outcomes apart.
        QQuickItem* flag = icon->findChild<QQuickItem*>(QStringLiteral("flag-image"));
        QQuickItem* globe = icon->findChild<QQuickItem*>(QStringLiteral("flag-globe"));
        ASSERT_TRUE(flag && globe);
        EXPECT_EQ(flag->isVisible(), c.flag) << c.code;
        EXPECT_EQ(globe->isVisible(), c.shown && !c.flag) << c.code;
        // Removed at once, so that the next icon does not lie over this one on the page.
        delete icon;
    }
}

// The centre of the red disc of Japan's flag within `area`, found in the pixels.
QPoint redDiscCentre(const QImage& image, const QRect& area) {
    // Starts null and grows to the box around all red pixels. If none is found it stays null and
    // its centre is (0, 0), outside both areas, which the caller's contains() check catches.
    QRect disc;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // White and grey fail on green and blue, and the disc's blended rim may fail too; the
            // centre of the box hardly moves for that.
            if (qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90) {
                disc |= QRect(x, y, 1, 1);
            }
        }
    }
    return disc.center();
}

// Japan's flag is a red disc on a white field: on a light menu or page its edge is the frame
// alone. In both schemes the flag's edge, left of the disc, stands off the background beside
// it, in a menu row and as the round flag beside a choice.
TEST_F(LanguageViews, AWhiteFlagKeepsItsEdgeOnEitherBackground) {
    auto* round =
        qobject_cast<QQuickItem*>(make("FlagIcon", {{QStringLiteral("code"), QStringLiteral("ja")},
                                                    {QStringLiteral("size"), 30}}));
    ASSERT_TRUE(round);
    // The round flag takes x 20 to 50 and the menu starts at x 200, so neither covers the other in
    // the shared grab.
    round->setPosition(QPointF(20, 20));
    QObject* menu = makeMenu();
    ASSERT_TRUE(menu);
    auto* row = qobject_cast<QQuickItem*>(
        make("LanguageLabel", {{QStringLiteral("engine"), engineValue()},
                               {QStringLiteral("code"), QStringLiteral("ja")}}));
    ASSERT_TRUE(row);
    // The menu is known here only as a QObject, so its QML methods are called by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(menu, "addItem", Q_ARG(QQuickItem*, row)));
    menu->setProperty("x", 200);
    QMetaObject::invokeMethod(menu, "open");
    // "opened" turns true only when the opening transition is over; a grab before that could catch
    // a half-faded menu.
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    screen->settle();
    const QStringList files = screen->grab(QStringLiteral("languages"), QStringLiteral("flags"),
                                           [this](const QString& lang) { switchLanguage(lang); });
    ASSERT_EQ(files.size(), 4);
    // Scene coordinates serve directly as pixel positions in the grabbed image, which relies on
    // one pixel per unit.
    const QRect roundArea = round->mapRectToScene(QRectF(0, 0, 30, 30)).toAlignedRect();
    const QRect rowArea =
        row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toAlignedRect();
    for (const QString& file : files) {
        const QImage image(file);
        ASSERT_FALSE(image.isNull());
        // Half the flag's side left of the disc's centre lies its edge; a little further, the
        // background.
        for (const auto& [area, half] : {std::pair{roundArea, 15}, std::pair{rowArea, 8}}) {
            const QPoint centre = redDiscCentre(image, area);
            ASSERT_TRUE(area.contains(centre)) << file.toStdString();
            // With the disc's centre at x 35, the round flag of half 15 has its background read at
            // x 17 and its edge at x 20 and 21. The row's flag is 16 wide, hence half 8.
            const QRgb background = image.pixel(centre.x() - half - 3, centre.y());
            double edge = 1;
            for (int x = centre.x() - half; x <= centre.x() - half + 1; ++x) {
                // The stronger of the two columns counts, so a centre rounded by one pixel does
                // not miss the thin frame.
                edge = std::max(edge, contrast(image.pixel(x, centre.y()), background));
            }
            EXPECT_GE(edge, 1.5) << file.toStdString() << " flag of " << half * 2 << " px";
        }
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

    // The label already exists when the language changes, so this checks that its text follows a
    // live switch.
    switchLanguage(QStringLiteral("zh"));
    EXPECT_EQ(label->property("text").toString(), LanguageCatalog::displayName("ja"));
    // Without this line the one above would also pass if neither the label nor the catalog had
    // switched.
    EXPECT_NE(label->property("text").toString(), "Japanese");
    // The caller's name wins over the catalog's name and, once "short" is set, over the short
    // label.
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
    // The signal is named as a string because the test knows the object only as a QObject.
    QSignalSpy picked(more, SIGNAL(picked(QString)));
    EXPECT_EQ(menu->property("count").toInt(), 0) << "no empty submenu";

    // The entry with the empty code is automatic detection; it gets a row like the others.
    entries.setEntries({{QStringLiteral("ja")}, {QStringLiteral("ko")}, {QString()}});
    ASSERT_EQ(menu->property("count").toInt(), 1);
    auto* submenu = more->property("more").value<QObject*>();
    ASSERT_TRUE(submenu);
    EXPECT_EQ(submenu->objectName(), "more-languages");
    EXPECT_EQ(submenu->property("title").toString(), "More languages");
    // The submenu itself is added as soon as there are entries, but its rows are made only when
    // the parent menu opens.
    EXPECT_EQ(submenu->property("count").toInt(), 0) << "no rows before the menu opens";

    QMetaObject::invokeMethod(menu, "open");
    // Read right after the call, with no wait: the rows must be there before the submenu can be
    // opened.
    EXPECT_EQ(submenu->property("count").toInt(), 3);
    QMetaObject::invokeMethod(submenu, "open");
    ASSERT_TRUE(waitUntil([&] { return submenu->property("opened").toBool(); }));
    screen->settle();
    screen->grab(QStringLiteral("languages"), QStringLiteral("more-languages"),
                 [this](const QString& lang) { switchLanguage(lang); });
    // The grab switched the language while the menu was open, so the title must have followed
    // there and back.
    EXPECT_EQ(submenu->property("title").toString(), "More languages") << "back in English";

    ASSERT_TRUE(screen->click(QStringLiteral("language-ko")));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.front().front().toString(), "ko");

    // The submenu follows its entries and goes with the last one.
    entries.setEntries({{QStringLiteral("fr")}});
    EXPECT_EQ(submenu->property("count").toInt(), 1);
    entries.setEntries({});
    // Counts the parent's items and leaves the submenu's pointer alone, since the submenu goes
    // with its last entry.
    EXPECT_EQ(menu->property("count").toInt(), 0);
}

} // namespace
} // namespace corvela
