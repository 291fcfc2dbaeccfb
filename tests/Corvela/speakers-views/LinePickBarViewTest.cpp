/*
 * Drives two small QML views, the bar for copying picked lines and the mark on a line, through the
 * Screen helper. Each test creates the view with initial properties, changes them from outside as
 * an owner would, lets the screen settle and reads back text, enabled state, accessible names or
 * colour. Clicks travel from a button to a signal of the root item and on to a log that keeps
 * their order. The interface language is shared state in L10n, so each test sets it before it
 * builds its view.
 */
#include "languages/L10n.h"

#include "Screen.h"

#include <QColor>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::Screen;

// The bar's actions in the order they ran.
class ActionLog : public QObject {
    Q_OBJECT

public:
    // One list for both signals, because their order matters and separate counters would lose it.
    QStringList ran;

public slots:
    void copied() { ran.append(QStringLiteral("copy")); }
    void finished() { ran.append(QStringLiteral("done")); }
};

// The views take the interface language as a property; a grab switches both.
Screen::LanguageSwitch switchingLanguage(Screen& screen) {
    // Holds the screen by reference, so it must not be used after the screen is gone. L10n is
    // switched before the property, so that whatever reacts to uiLang already finds the new
    // language.
    return [&screen](const QString& code) {
        L10n::setLang(code);
        screen.root()->setProperty("uiLang", code);
    };
}

TEST(LinePickBarViewTest, CountsThePickedLinesAndCopiesBeforeItIsDone) {
    L10n::setLang(QStringLiteral("en"));
    Screen screen(QStringLiteral("Pelnor.Speakers"), QStringLiteral("LinePickBar"),
                  {{QStringLiteral("count"), 0}, {QStringLiteral("uiLang"), QStringLiteral("en")}},
                  QSize(520, 0));
    ASSERT_TRUE(screen.ready());
    QQuickItem* label = screen.find(QStringLiteral("pick-label"));
    QQuickItem* cancel = screen.find(QStringLiteral("pick-cancel"));
    QQuickItem* copy = screen.find(QStringLiteral("pick-copy"));
    // Guards the pointers: the lines below use all three without checking them again.
    ASSERT_TRUE(label && cancel && copy);
    EXPECT_EQ(label->property("text").toString(), "Tap the lines to copy");
    EXPECT_FALSE(copy->isEnabled());
    // The helper reports that it could not click, which is the expected result here.
    EXPECT_FALSE(screen.click(copy)) << "nothing picked: Copy is disabled";
    EXPECT_EQ(Screen::accessibleName(cancel), "Cancel");
    screen.grab(QStringLiteral("speakers"), QStringLiteral("line-pick-bar-none"),
                switchingLanguage(screen));

    ActionLog actions;
    // Connected by name because the signals are declared in QML, where C++ has no member pointer
    // for them.
    QObject::connect(screen.root(), SIGNAL(copy()), &actions, SLOT(copied()));
    QObject::connect(screen.root(), SIGNAL(done()), &actions, SLOT(finished()));
    screen.root()->setProperty("count", 3);
    screen.settle();
    EXPECT_EQ(label->property("text").toString(), "3 selected, Shift-click for a run");
    ASSERT_TRUE(screen.click(copy));
    // A single click on Copy sends both signals, copy first. An owner that closes the bar on done
    // would otherwise lose the selection before it was copied.
    EXPECT_EQ(actions.ran, QStringList({"copy", "done"}));
    ASSERT_TRUE(screen.click(cancel));
    // The log is not cleared between clicks, so Cancel shows up as one more "done" at the end.
    EXPECT_EQ(actions.ran, QStringList({"copy", "done", "done"})) << "Cancel copies nothing";

    L10n::setLang(QStringLiteral("zh"));
    // Setting L10n alone is not enough: the view learns of a new language through this property.
    screen.root()->setProperty("uiLang", QStringLiteral("zh"));
    screen.settle();
    EXPECT_EQ(label->property("text").toString(), "已选 3 句，按住 Shift 点选一段");
    EXPECT_EQ(copy->property("text").toString(), "拷贝");
    screen.grab(QStringLiteral("speakers"), QStringLiteral("line-pick-bar-three"),
                switchingLanguage(screen));
}

TEST(PickMarkViewTest, SaysWhetherTheLineIsPicked) {
    L10n::setLang(QStringLiteral("en"));
    Screen screen(QStringLiteral("Pelnor.Speakers"), QStringLiteral("PickMark"),
                  {{QStringLiteral("on"), true}, {QStringLiteral("uiLang"), QStringLiteral("en")}});
    ASSERT_TRUE(screen.ready());
    QQuickItem* mark = screen.root();
    EXPECT_EQ(Screen::accessibleName(mark), "Selected");
    // Compared with the item's own palette rather than a fixed colour, so the test holds under any
    // theme.
    EXPECT_EQ(mark->property("color").value<QColor>(),
              mark->property("palette").value<QObject*>()->property("highlight").value<QColor>());
    screen.grab(QStringLiteral("speakers"), QStringLiteral("pick-mark-on"),
                switchingLanguage(screen));

    mark->setProperty("on", false);
    screen.settle();
    EXPECT_EQ(Screen::accessibleName(mark), "Not selected");
    // Alpha 0 means a fully transparent fill.
    EXPECT_EQ(mark->property("color").value<QColor>().alpha(), 0) << "an empty ring";
    L10n::setLang(QStringLiteral("zh"));
    mark->setProperty("uiLang", QStringLiteral("zh"));
    EXPECT_EQ(Screen::accessibleName(mark), "未选");
    // Puts English back, since the setting would otherwise carry over into tests that run later in
    // the same process.
    L10n::setLang(QStringLiteral("en"));
}

} // namespace
} // namespace corvela

#include "LinePickBarViewTest.moc"
