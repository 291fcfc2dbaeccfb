pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// A dialog of the window it opens in, whatever item declares it: centred over the whole
// window, never past its edges, modal, with a dim over all of it.
Dialog {
    id: root

    parent: Overlay.overlay
    anchors.centerIn: parent
    margins: 12
    modal: true
    padding: 12

    // The style's title elides, and an eliding title's width feeds back into the dialog's
    // when the font changes on a language switch. The title and the buttons keep to the
    // content's edges, where the style sets them 6 px in from the frame; a long question wraps.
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
    Binding {
        target: root.footer
        when: root.footer instanceof DialogButtonBox
        property: "padding"
        value: root.padding
    }
    Binding {
        target: root.footer
        when: root.footer instanceof DialogButtonBox
        property: "topPadding"
        value: 0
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
