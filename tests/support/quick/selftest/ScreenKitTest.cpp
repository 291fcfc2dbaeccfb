#include "Contrast.h"
#include "Screen.h"

#include "languages/L10n.h"
#include "shell/Appearance.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace corvela::test {
namespace {

const QString kFixtures = QStringLiteral("Pelnor.KitFixtures");

// The failures that `work` reports, kept from the running test.
template <typename Work> std::vector<std::string> failuresOf(Work&& work) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        work();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) {
        messages.push_back(results.GetTestPartResult(i).message());
    }
    return messages;
}

bool anyContains(const std::vector<std::string>& messages, const std::string& part) {
    return std::ranges::any_of(messages,
                               [&](const std::string& m) { return m.find(part) != m.npos; });
}

TEST(ScreenKitTest, LoadsOffscreenInTheProgramsStyle) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(QQuickStyle::name(), "Fusion");
    EXPECT_EQ(screen.window()->size(), QSize(320, 240));
}

TEST(ScreenKitTest, ClicksOnlyWhatAUserCouldClick) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    const struct {
        const char* name;
        const char* refusal;
    } refused[] = {
        {"hidden", "is hidden"},
        {"disabled", "is disabled"},
        {"covered", "is covered by QQuickMouseArea"},
        {"outside", "lies outside the window"},
        {"nothing", "0 items are named"},
        {"twin", "2 items are named"},
    };
    for (const auto& c : refused) {
        const ::testing::AssertionResult result = screen.click(QString::fromLatin1(c.name));
        EXPECT_FALSE(result) << c.name;
        EXPECT_NE(std::string(result.message()).find(c.refusal), std::string::npos)
            << c.name << ": " << result.message();
    }
    EXPECT_EQ(screen.root()->property("clicks").toInt(), 0);

    EXPECT_TRUE(screen.click(QStringLiteral("open")));
    EXPECT_EQ(screen.root()->property("clicks").toInt(), 1);
    screen.root()->setProperty("coverShown", false);
    EXPECT_TRUE(screen.click(QStringLiteral("covered")));
    EXPECT_EQ(screen.root()->property("clicks").toInt(), 2);
}

TEST(ScreenKitTest, ClicksAMenuItemWhereTheMenuHasLaidItOut) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    // Clicked at once: the menu places its items only at the window's next layout.
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), "openMenu"));
    ASSERT_TRUE(screen.click(QStringLiteral("menu-last")));
    EXPECT_EQ(screen.root()->property("chosen"), "last");
}

TEST(ScreenKitTest, SettlesAWindowThatClosedWithItsLayoutPending) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    // A dialog that closes on a click while a timer has just changed its text.
    screen.window()->hide();
    screen.root()->polish();
    EXPECT_EQ(failuresOf([&] { screen.settle(); }), std::vector<std::string>());
}

TEST(ScreenKitTest, FailsTheTestOnAQmlWarning) {
    Screen screen(kFixtures, QStringLiteral("WarningFixture"));
    ASSERT_TRUE(screen.ready());
    EXPECT_TRUE(failuresOf([&] { screen.settle(); }).empty());
    const auto failures = failuresOf([&] { screen.root()->setProperty("broken", true); });
    EXPECT_TRUE(anyContains(failures, "QML warning")) << failures.size();
    EXPECT_TRUE(anyContains(failures, "TypeError")) << failures.size();
}

TEST(ScreenKitTest, FailsOnAScreenThatCannotBeMadeOrAMissingItem) {
    std::unique_ptr<Screen> missing;
    auto failures = failuresOf(
        [&] { missing = std::make_unique<Screen>(kFixtures, QStringLiteral("NoSuchScreen")); });
    EXPECT_TRUE(anyContains(failures, "could not be made"));
    EXPECT_FALSE(missing->ready());

    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    EXPECT_EQ(screen.findAll(QStringLiteral("twin")).size(), 2);
    failures = failuresOf([&] { EXPECT_EQ(screen.find(QStringLiteral("twin")), nullptr); });
    EXPECT_TRUE(anyContains(failures, "2 items are named \"twin\""));
}

TEST(ScreenKitTest, TypesIntoTheFocusedItemAndReadsAccessibility) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    ASSERT_TRUE(screen.click(QStringLiteral("field")));
    screen.type(QStringLiteral("abc"));
    screen.key(Qt::Key_Backspace);
    EXPECT_EQ(screen.find(QStringLiteral("field"))->property("text").toString(), "ab");

    QQuickItem* open = screen.find(QStringLiteral("open"));
    EXPECT_EQ(Screen::accessibleName(open), "Open the list");
    EXPECT_EQ(Screen::accessibleRole(open), QAccessible::Button);
}

// The part of a control that draws its frame or mark, in window pixels.
QRect sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// The most a pixel of `area` stands off `back`.
double strongest(const QImage& image, const QRect& area, QRgb back) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            best = std::max(best, contrast(image.pixel(x, y), back));
        }
    }
    return best;
}

QQuickItem* part(QQuickItem* control, const char* name) {
    return control ? control->property(name).value<QQuickItem*>() : nullptr;
}

// A popup's place in its window's coordinates.
QRectF popupRect(const QObject* popup) {
    const auto* parent = popup->property("parent").value<QQuickItem*>();
    const QPointF at(popup->property("x").toReal(), popup->property("y").toReal());
    return {parent ? parent->mapToScene(at) : at,
            QSizeF(popup->property("width").toReal(), popup->property("height").toReal())};
}

TEST(ScreenKitTest, SharedDialogIsCentredInItsWindowOverADimOfAllOfIt) {
    Screen screen(kFixtures, QStringLiteral("PopupFixture"));
    ASSERT_TRUE(screen.ready());
    const QImage before = screen.window()->grabWindow();
    // Declared in a small cell at the top left, it still opens over the middle of the window.
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), "openDialog"));
    screen.settle();
    auto* dialog = screen.root()->findChild<QObject*>(QStringLiteral("dialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->property("opened").toBool());
    const QRectF rect = popupRect(dialog);
    const QSizeF window = screen.window()->size();
    EXPECT_NEAR(rect.center().x(), window.width() / 2, 1.0);
    EXPECT_NEAR(rect.center().y(), window.height() / 2, 1.0);
    EXPECT_TRUE(QRectF(QPointF(), window).contains(rect));
    // The title starts and the buttons end on the content's edges.
    auto* header = dialog->property("header").value<QQuickItem*>();
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    auto* footer = dialog->property("footer").value<QQuickItem*>();
    ASSERT_TRUE(header && content && footer);
    EXPECT_EQ(header->x() + header->property("leftPadding").toReal(), content->x());
    EXPECT_EQ(footer->x() + footer->width() - footer->property("rightPadding").toReal(),
              content->x() + content->width());
    // The dim darkens the declaring cell and the far corner alike.
    const QImage after = screen.window()->grabWindow();
    for (const QPoint point : {QPoint(4, 4), QPoint(356, 256), QPoint(4, 256)}) {
        EXPECT_LT(qGray(after.pixel(point)), qGray(before.pixel(point)) - 40)
            << point.x() << "," << point.y();
    }
    screen.grab(QStringLiteral("kit"), QStringLiteral("dialog"));
}

TEST(ScreenKitTest, SharedMenuOpensInsideItsWindowAsWideAsItsWidestRow) {
    Screen screen(kFixtures, QStringLiteral("PopupFixture"));
    ASSERT_TRUE(screen.ready());
    // Opened at the right edge: it moves in rather than running past it.
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), "openMenu"));
    screen.settle();
    auto* menu = screen.root()->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->property("opened").toBool());
    const QRectF rect = popupRect(menu);
    EXPECT_TRUE(QRectF(QPointF(), screen.window()->size()).contains(rect))
        << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    QQuickItem* wide = screen.find(QStringLiteral("menu-wide"));
    ASSERT_NE(wide, nullptr);
    EXPECT_GT(wide->implicitWidth(), 200);
    EXPECT_GE(wide->width(), wide->implicitWidth());
    // A single choice is drawn as one: a radio mark, not a check box.
    auto* indicator = wide->property("indicator").value<QObject*>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(QString::fromLatin1(indicator->metaObject()->className())
                    .startsWith(QStringLiteral("RadioIndicator")));
    const QStringList files = screen.grab(QStringLiteral("kit"), QStringLiteral("menu"));
    ASSERT_EQ(files.size(), 4);
    // Its dot stands off the ring's fill in either scheme.
    const QRect mark = sceneRect(qobject_cast<QQuickItem*>(indicator));
    for (const int shot : {2, 3}) {
        const QImage image(files[shot]);
        EXPECT_GE(
            contrast(image.pixel(mark.center()), image.pixel(mark.left() + 3, mark.center().y())),
            3.0)
            << files[shot].toStdString();
    }
}

TEST(ScreenKitTest, SharedControlsFramesAndMarksReadInBothSchemes) {
    Screen screen(kFixtures, QStringLiteral("ControlsFixture"));
    ASSERT_TRUE(screen.ready());
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), "focusSwitch"));
    QQuickItem* focused = screen.find(QStringLiteral("switch-focus"));
    ASSERT_NE(focused, nullptr);
    const QStringList files = screen.grab(QStringLiteral("kit"), QStringLiteral("controls"));
    ASSERT_TRUE(focused->property("visualFocus").toBool());
    ASSERT_EQ(files.size(), 4);
    // The frame of each control and the window colour just left of it; the marks of the
    // checked ones against the fill they lie on. In the English shots, laid out as the screen
    // is left.
    const char* framed[][2] = {{"check-off", "indicator"},  {"switch-off", "indicator"},
                               {"field", "background"},     {"combo", "background"},
                               {"toggle-on", "background"}, {"push", "background"},
                               {"slider", "background"},    {"progress", "background"},
                               {"picker", "background"},    {"tab-on", "background"}};
    for (const int shot : {2, 3}) {
        const QImage image(files[shot]);
        ASSERT_FALSE(image.isNull());
        const char* scheme = shot == 2 ? "light" : "dark";
        for (const auto& [name, role] : framed) {
            QQuickItem* frame = part(screen.find(QString::fromLatin1(name)), role);
            ASSERT_NE(frame, nullptr) << name;
            const QRect rect = sceneRect(frame);
            const int middle = rect.center().y();
            const QRgb window = image.pixel(rect.left() - 3, middle);
            EXPECT_GE(strongest(image, QRect(rect.left(), middle, 2, 1), window), 3.0)
                << scheme << " " << name << " " << role << " frame";
        }
        // A tick on the box's fill, the on switch's track on the window.
        const QRect box = sceneRect(part(screen.find(QStringLiteral("check-on")), "indicator"));
        EXPECT_GE(strongest(image, box.adjusted(3, 3, -3, -3),
                            image.pixel(box.left() + 2, box.top() + 2)),
                  3.0)
            << scheme << " tick";
        const QRect track = sceneRect(part(screen.find(QStringLiteral("switch-on")), "indicator"));
        EXPECT_GE(contrast(image.pixel(track.left() + 3, track.center().y()),
                           image.pixel(track.left() - 3, track.center().y())),
                  3.0)
            << scheme << " on switch";
        // The keyboard focus ring of an on switch, off its highlighted track and the window.
        const QRect ringed = sceneRect(part(focused, "indicator"));
        const QRgb ringPixel = image.pixel(ringed.left() - 1, ringed.center().y());
        EXPECT_GE(contrast(ringPixel, image.pixel(ringed.left() + 3, ringed.center().y())), 3.0)
            << scheme << " focus ring on the track";
        EXPECT_GE(contrast(ringPixel, image.pixel(ringed.left() - 5, ringed.center().y())), 3.0)
            << scheme << " focus ring on the window";
        // The slider's handle, whose sides lie on its track, off the window above it.
        const QRect handle = sceneRect(part(screen.find(QStringLiteral("slider")), "handle"));
        EXPECT_GE(strongest(image, QRect(handle.center().x(), handle.top(), 1, 2),
                            image.pixel(handle.center().x(), handle.top() - 3)),
                  3.0)
            << scheme << " slider handle";
        // Each switch's knob on its track: at the start of the off one, the end of the on one.
        for (const char* name : {"switch-off", "switch-on"}) {
            QQuickItem* indicator = part(screen.find(QString::fromLatin1(name)), "indicator");
            ASSERT_NE(indicator, nullptr) << name;
            ASSERT_FALSE(indicator->childItems().isEmpty()) << name;
            const QRect knob = sceneRect(indicator->childItems().front());
            const bool on = QByteArray(name).endsWith("-on");
            const QPoint onTrack(on ? knob.left() - 3 : knob.right() + 3, knob.center().y());
            EXPECT_GE(contrast(image.pixel(knob.center()), image.pixel(onTrack)), 3.0)
                << scheme << " " << name << " knob";
        }
        // The busy mark spans its box, not a speck in the middle of it, and most of it stands
        // 3:1 off the window, not only its head.
        const QRect spinner = sceneRect(screen.find(QStringLiteral("spinner")));
        const QRgb around = image.pixel(spinner.left() - 2, spinner.center().y());
        for (const double least : {1.5, 3.0}) {
            QRect marked;
            for (int y = spinner.top(); y <= spinner.bottom(); ++y) {
                for (int x = spinner.left(); x <= spinner.right(); ++x) {
                    if (contrast(image.pixel(x, y), around) >= least) {
                        marked |= QRect(x, y, 1, 1);
                    }
                }
            }
            EXPECT_GE(marked.width(), spinner.width() * 2 / 3) << scheme << " spinner " << least;
            EXPECT_GE(marked.height(), spinner.height() * 2 / 3) << scheme << " spinner " << least;
        }
    }
    // The open list of the drop-down, framed off the window under it.
    QQuickItem* combo = screen.find(QStringLiteral("combo"));
    ASSERT_NE(combo, nullptr);
    auto* popup = combo->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, "open"));
    screen.settle();
    ASSERT_TRUE(popup->property("opened").toBool());
    const QStringList open = screen.grab(QStringLiteral("kit"), QStringLiteral("controls-list"));
    ASSERT_EQ(open.size(), 4);
    for (const int shot : {2, 3}) {
        const QImage image(open[shot]);
        const QRect list = sceneRect(popup->property("background").value<QQuickItem*>());
        const int middle = list.center().y();
        EXPECT_GE(strongest(image, QRect(list.right() - 1, middle, 2, 1),
                            image.pixel(list.right() + 6, middle)),
                  3.0)
            << (shot == 2 ? "light" : "dark") << " list frame";
    }
    // A long text keeps the desktop's padding between it and the frame.
    QQuickItem* push = screen.find(QStringLiteral("push"));
    ASSERT_NE(push, nullptr);
    EXPECT_GE(part(push, "contentItem")->x() - part(push, "background")->x(), 8);
}

// A symbol tinted with the palette stands out of the dark window; one left as the theme draws
// it, or a grey symbol of a module's own left in its grey, fails every grab.
TEST(ScreenKitTest, FailsOnASymbolShownUntinted) {
    Screen screen(kFixtures, QStringLiteral("SymbolFixture"));
    ASSERT_TRUE(screen.ready());
    QStringList files;
    EXPECT_EQ(
        failuresOf([&] { files = screen.grab(QStringLiteral("kit"), QStringLiteral("symbol")); }),
        std::vector<std::string>());
    ASSERT_EQ(files.size(), 4);
    const QImage dark(files[3]);
    for (const char* name : {"settings", "mark"}) {
        const QRect symbol = sceneRect(screen.find(QString::fromLatin1(name)));
        EXPECT_GE(strongest(dark, symbol, dark.pixel(2, 2)), 4.5) << name;
    }

    screen.root()->setProperty("tinted", false);
    const auto failures =
        failuresOf([&] { screen.grab(QStringLiteral("kit"), QStringLiteral("symbol-untinted")); });
    EXPECT_TRUE(anyContains(failures, "emblem-system-symbolic")) << failures.size();
    EXPECT_TRUE(anyContains(failures, "\"settings\" is drawn untinted")) << failures.size();
    EXPECT_TRUE(anyContains(failures, "the symbol mark.svg of QQuickIconImage \"mark\""))
        << failures.size();
}

// The face that the item's font draws a Latin letter in, fallback included: the interface
// language's CJK face where the desktop's own font is not installed, as here.
std::string latinFaceOf(const QQuickItem* item) {
    QTextLayout layout(QStringLiteral("M"), item->property("font").value<QFont>());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? std::string() : runs.front().rawFont().familyName().toStdString();
}

// A live switch of the interface language reaches the windows already open, in a plain window
// and in a Qt Quick Controls one: controls, bare text items, a view's rows and a menu made
// before the switch draw in the new language's font; sizes, weights and a family an item
// names itself stay.
TEST(ScreenKitTest, ALanguageSwitchGivesOpenWindowsItsFont) {
    ASSERT_FALSE(
        QFontDatabase::hasFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()));
    for (const char* type : {"FontFixture", "FontWindowFixture"}) {
        SCOPED_TRACE(type);
        L10n::setLang(QStringLiteral("en"));
        Screen screen(kFixtures, QString::fromLatin1(type));
        ASSERT_TRUE(screen.ready());
        QQuickItem* fixture = screen.find(QStringLiteral("fixture"));
        ASSERT_NE(fixture, nullptr);
        const QStringList drawn{"label", "edit", "row-0", "row-1"};
        for (const QString& name : drawn) {
            EXPECT_EQ(latinFaceOf(screen.find(name)), "Noto Sans CJK SC") << name.toStdString();
        }
        // Japanese has a face of its own; English comes back to the Simplified Chinese one.
        for (const auto& [lang, face] :
             {std::pair{"ja", "Noto Sans CJK JP"}, std::pair{"en", "Noto Sans CJK SC"}}) {
            SCOPED_TRACE(lang);
            Appearance::applyFont(QString::fromLatin1(lang));
            screen.settle();
            for (const QString& name : drawn) {
                EXPECT_EQ(latinFaceOf(screen.find(name)), face) << name.toStdString();
            }
            const QFont label =
                screen.find(QStringLiteral("label"))->property("font").value<QFont>();
            EXPECT_EQ(label.pixelSize(), 20);
            EXPECT_TRUE(label.bold());
            EXPECT_EQ(
                screen.find(QStringLiteral("code"))->property("font").value<QFont>().families(),
                QStringList{"monospace"});
            ASSERT_TRUE(QMetaObject::invokeMethod(fixture, "openMenu"));
            screen.settle();
            EXPECT_EQ(latinFaceOf(screen.find(QStringLiteral("menu-item"))), face);
            screen.key(Qt::Key_Escape);
            screen.settle();
        }
    }
    L10n::setLang(QStringLiteral("en"));
}

TEST(ScreenKitTest, GrabsBothLanguagesInBothPalettes) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    QStringList languages;
    const QStringList files = screen.grab(QStringLiteral("kit"), QStringLiteral("click"),
                                          [&](const QString& lang) { languages.append(lang); });
    EXPECT_EQ(languages, (QStringList{"zh", "en"}));
    ASSERT_EQ(files.size(), 4);
    for (const char* suffix : {"zh-light", "zh-dark", "en-light", "en-dark"}) {
        EXPECT_TRUE(std::ranges::any_of(files, [&](const QString& file) {
            return file.endsWith(QStringLiteral("/screens/kit/click-") +
                                 QString::fromLatin1(suffix) + QStringLiteral(".png"));
        })) << suffix;
    }
    const QImage light(files[0]);
    const QImage dark(files[1]);
    ASSERT_EQ(light.size(), QSize(320, 240));
    // The window's own background, away from every item.
    EXPECT_GT(qGray(light.pixel(300, 230)), 200);
    EXPECT_LT(qGray(dark.pixel(300, 230)), 80);
}

} // namespace
} // namespace corvela::test
