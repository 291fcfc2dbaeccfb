pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A tab of a tab bar: the desktop's padding around its icon and text, and the current tab
// tinted with the highlight and framed in it, as a checked ToggleButton is, so that it reads as
// current in either scheme (Fusion's tabs differ by a shade that is lost in the dark).
TabButton {
    id: root

    leftPadding: 10
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4

    contentItem: IconLabel {
        spacing: root.spacing
        mirrored: root.mirrored
        display: root.display
        icon: root.icon
        text: root.text
        font: root.font
        color: root.palette.buttonText
    }
    background: Rectangle {
        implicitHeight: 26
        radius: 3
        color: root.checked ? Qt.tint(root.palette.button, Qt.alpha(root.palette.highlight, 0.3))
             : root.hovered ? Qt.alpha(root.palette.buttonText, 0.08) : "transparent"
        border.color: root.checked || root.visualFocus ? root.palette.highlight : "transparent"
    }
}
