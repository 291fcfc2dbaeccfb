pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.impl

// The primary action of a screen or dialog: filled with the accent colour, its text in the
// highlighted text's, grey and faded while it cannot be pressed. `large` is the size of the
// one action a screen is for, its text at 14 px.
PushButton {
    id: root

    property bool large: false

    leftPadding: root.large ? 22 : 12
    rightPadding: root.large ? 22 : 12
    topPadding: root.large ? 9 : 5
    bottomPadding: root.large ? 9 : 5
    // One size only: a font given both a point and a pixel size takes the pixel size and Qt
    // warns about it at every start.
    Binding on font.pointSize {
        when: !root.large
        value: Application.font.pointSize
    }
    Binding on font.pixelSize {
        when: root.large
        value: 14
    }
    font.bold: root.large

    contentItem: IconLabel {
        spacing: root.spacing
        mirrored: root.mirrored
        display: root.display
        icon: root.icon
        text: root.text
        font: root.font
        color: root.palette.highlightedText
        defaultIconColor: root.palette.highlightedText
    }
    background: Rectangle {
        implicitWidth: 80
        implicitHeight: root.large ? 36 : 26
        radius: 3
        color: root.down ? Qt.darker(root.palette.highlight, 1.2)
             : root.hovered && root.enabled ? Qt.lighter(root.palette.highlight, 1.1)
             : root.palette.highlight
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? root.palette.text : Qt.darker(root.palette.highlight, 1.25)
        opacity: root.enabled ? 1 : 0.6
    }
}
