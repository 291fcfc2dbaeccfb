import QtQuick
import QtQuick.Controls

// A borderless button that shows only its symbol, tinted, with the accessible name and the
// tooltip it is given.
ToolButton {
    id: button

    required property string source
    required property string name
    property string tip: ""
    property color tint: button.palette.buttonText

    icon.source: button.source
    icon.color: button.tint
    icon.width: 16
    icon.height: 16
    display: AbstractButton.IconOnly
    text: button.name
    Accessible.name: button.name
    // A press puts the tool tip away until the pointer leaves, so that it does not stand
    // beside the menu or the box that the press opens.
    property bool tipDismissed: false
    onPressed: button.tipDismissed = true
    onHoveredChanged: {
        if (!button.hovered)
            button.tipDismissed = false
    }
    ToolTip.visible: button.hovered && button.tip !== "" && !button.tipDismissed
    ToolTip.text: button.tip
    padding: 3
}
