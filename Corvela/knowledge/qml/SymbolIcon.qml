import QtQuick
import QtQuick.Controls

// A symbol tinted with a palette colour, shown as a picture: it takes no clicks and no
// focus, so the row under it keeps them.
ToolButton {
    id: symbol

    // A picture of the module's own, or an icon of the desktop's theme by its name.
    property string source: ""
    property string name: ""
    property color tint: symbol.palette.placeholderText
    property int size: 16

    enabled: false
    focusPolicy: Qt.NoFocus
    padding: 0
    display: AbstractButton.IconOnly
    icon.source: symbol.source
    icon.name: symbol.name
    icon.color: symbol.tint
    icon.width: symbol.size
    icon.height: symbol.size
    background: Item {}
    Accessible.ignored: true
}
