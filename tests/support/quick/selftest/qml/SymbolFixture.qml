import QtQuick
import QtQuick.Controls
import Pelnor.Controls

// A symbol of the icon theme on a tool button: tinted with the palette's button text, or left
// in the theme's own grey.
Item {
    id: root
    width: 80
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
}
