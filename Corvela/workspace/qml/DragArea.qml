pragma ComponentBehavior: Bound

import QtQuick

// Where a press moves the window: the topmost window of its group (an attached dock's panel,
// which carries the dock along), through the window manager's own move; where the platform
// offers none, the window follows the mouse. With Shift on a window that has a parent and a
// `detachable` owner, `detached` comes first and the window alone moves.
MouseArea {
    id: root

    property bool detachable: false
    signal detached()

    // The window moved by hand, and where the press was in global and window coordinates.
    property Window moving: null
    property point pressedAt
    property point startedAt

    acceptedButtons: Qt.LeftButton
    cursorShape: Qt.SizeAllCursor

    onPressed: mouse => {
        let target = root.Window.window;
        if (!target) {
            return;
        }
        if ((mouse.modifiers & Qt.ShiftModifier) && target.transientParent && root.detachable) {
            root.detached();
        } else {
            while (target.transientParent) {
                target = target.transientParent;
            }
        }
        if (!target.startSystemMove()) {
            root.moving = target;
            root.pressedAt = root.mapToGlobal(mouse.x, mouse.y);
            root.startedAt = Qt.point(target.x, target.y);
        }
    }
    onPositionChanged: mouse => {
        if (root.moving) {
            const now = root.mapToGlobal(mouse.x, mouse.y);
            root.moving.x = root.startedAt.x + now.x - root.pressedAt.x;
            root.moving.y = root.startedAt.y + now.y - root.pressedAt.y;
        }
    }
    onReleased: root.moving = null
    onCanceled: root.moving = null
}
