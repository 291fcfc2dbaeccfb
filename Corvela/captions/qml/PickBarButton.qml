pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// A button of the overlay's pick bar: a capsule, filled with the accent colour when prominent.
AbstractButton {
    id: button

    property bool prominent: false

    implicitWidth: label.implicitWidth + 24
    implicitHeight: Math.max(20, label.implicitHeight + 4)
    opacity: !enabled ? 0.4 : pressed ? 0.7 : 1
    Accessible.role: Accessible.Button
    Accessible.name: button.text

    contentItem: Label {
        id: label
        text: button.text
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.prominent ? button.palette.highlightedText : button.palette.windowText
    }
    background: Rectangle {
        radius: height / 2
        color: button.prominent ? button.palette.highlight
                                : Qt.rgba(button.palette.windowText.r, button.palette.windowText.g,
                                          button.palette.windowText.b, 0.14)
    }
}
