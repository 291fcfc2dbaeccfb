/*
 * Checks how key presses turn into picking actions, first as a rule and then on live windows. The
 * first test passes key, modifiers and the picking flag straight to actionFor, so no window or
 * event takes part. The second sends real key clicks to two windows and counts the signals of one
 * item while it is moved between them and switched off.
 */
#include "captions/screens/PickKeys.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Action = PickKeys::Action;

TEST(PickKeys, ActsOnCtrlAloneAndOnEscapeWhilePicking) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool active;
        Action action;
    };
    // Select-all ignores the picking flag, while copy and cancel need it on. Ctrl has to stand
    // alone: adding Shift or Alt gives none, but the keypad flag is ignored, so ControlModifier |
    // KeypadModifier with C still copies.
    const Case cases[] = {
        {"Ctrl+A while picking", Qt::Key_A, Qt::ControlModifier, true, Action::selectAll},
        {"Ctrl+A with picking off", Qt::Key_A, Qt::ControlModifier, false, Action::selectAll},
        {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false, Action::none},
        {"A alone", Qt::Key_A, Qt::NoModifier, true, Action::none},
        {"Ctrl+C while picking", Qt::Key_C, Qt::ControlModifier, true, Action::copy},
        {"Ctrl+C on the keypad", Qt::Key_C, Qt::ControlModifier | Qt::KeypadModifier, true,
         Action::copy},
        {"Ctrl+C with picking off", Qt::Key_C, Qt::ControlModifier, false, Action::none},
        {"Ctrl+Shift+C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, true, Action::none},
        {"Ctrl+Alt+C", Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, true, Action::none},
        {"Escape while picking", Qt::Key_Escape, Qt::NoModifier, true, Action::cancel},
        {"Escape with picking off", Qt::Key_Escape, Qt::NoModifier, false, Action::none},
        {"Ctrl+V while picking", Qt::Key_V, Qt::ControlModifier, true, Action::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickKeys::actionFor(c.key, c.modifiers, c.active), c.action) << c.name;
    }
}

TEST(PickKeys, WatchesOnlyTheWindowItLiesIn) {
    QQuickWindow overlay;
    QQuickWindow other;
    // Declared after both windows, so it is destroyed before them and leaves its parent item while
    // that still exists.
    PickKeys keys(overlay.contentItem());
    keys.setActive(true);
    // The spies are never cleared, so each later count is the running total since this point.
    QSignalSpy selectAll(&keys, &PickKeys::selectAll);
    QSignalSpy cancel(&keys, &PickKeys::cancel);

    QTest::keyClick(&other, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(selectAll.count(), 0) << "another window's keys pass";
    EXPECT_EQ(cancel.count(), 0);

    QTest::keyClick(&overlay, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectAll.count(), 1);

    // Out of its window and back: watched once.
    keys.setParentItem(other.contentItem());
    QTest::keyClick(&overlay, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectAll.count(), 1) << "its old window is no longer watched";
    keys.setParentItem(overlay.contentItem());
    QTest::keyClick(&overlay, Qt::Key_A, Qt::ControlModifier);
    // The total goes from 1 to 2 for this click; a window watched twice after the return would
    // bring it to 3.
    EXPECT_EQ(selectAll.count(), 2) << "one key, one call";
    QTest::keyClick(&overlay, Qt::Key_Escape);
    EXPECT_EQ(cancel.count(), 1);
    keys.setActive(false);
    QTest::keyClick(&overlay, Qt::Key_Escape);
    EXPECT_EQ(cancel.count(), 1) << "Escape passes with picking off";
}

} // namespace
} // namespace corvela
