pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// A sheet of the window it opens in: it hangs from the window's top edge, centred across it,
// no larger than the window, modal, and dims everything under it.
Dialog {
    id: root

    parent: Overlay.overlay
    x: Math.round(((root.parent?.width ?? root.width) - root.width) / 2)
    y: 0
    margins: 0
    modal: true
    padding: 12

    // The title on the content's edge, where the style sets it 6 px in from the frame, and a
    // long one wraps instead of eliding.
    header: Label {
        text: root.title
        visible: root.title.length > 0
        font.bold: true
        wrapMode: Text.Wrap
        leftPadding: root.leftPadding
        rightPadding: root.rightPadding
        topPadding: root.topPadding
        bottomPadding: 0
    }

    background: PopupFrame {
        fill: root.palette.window
        frame: root.palette.dark
        shadow: root.palette.shadow
    }
    Overlay.modal: Rectangle {
        color: Qt.alpha(root.palette.shadow, 0.4)
    }
}
