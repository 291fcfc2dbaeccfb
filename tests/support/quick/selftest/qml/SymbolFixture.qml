import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Pelnor.Controls

// A symbol of the icon theme on a tool button and a grey symbol of the module's own: tinted
// with the palette's button and window text, or left in their own grey.
Item {
    id: root
    width: 110
    height: 40

    property bool tinted: true

    ToolButton {
        id: settings
        objectName: "settings"
        x: 20
        y: 4
        text: "Settings"
        display: AbstractButton.IconOnly
        icon.name: Symbols.icon("gearshape")
        icon.color: root.tinted ? settings.palette.buttonText : "transparent"
    }
    IconImage {
        objectName: "mark"
        x: 70
        y: 12
        source: "../icons/mark.svg"
        sourceSize: Qt.size(16, 16)
        color: root.tinted ? root.palette.windowText : "transparent"
    }
}
