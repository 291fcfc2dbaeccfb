pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The recognition or translation switch: its symbol, with its label in the full form, on a
// capsule tinted green while on and red while off. Assistive technology reads it as a check
// box named by its tooltip.
Button {
    id: toggle

    required property bool on
    required property color onTint
    required property color offTint
    // The icon name of its symbol, from the symbol table.
    required property string symbol
    // The label beside the symbol; the symbol alone when false.
    property bool labelled: false
    property string help: ""

    readonly property color tint: toggle.on ? toggle.onTint : toggle.offTint

    implicitHeight: 22
    leftPadding: 7
    rightPadding: 7
    topPadding: 2
    bottomPadding: 2
    font.pixelSize: 12
    font.weight: Font.Medium
    display: toggle.labelled ? AbstractButton.TextBesideIcon : AbstractButton.IconOnly
    spacing: 4
    icon.name: toggle.symbol
    icon.width: 14
    icon.height: 14
    icon.color: toggle.on ? "white" : toggle.tint
    palette.buttonText: toggle.on ? "white" : toggle.tint
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: toggle.on
    Accessible.name: toggle.help !== "" ? toggle.help : toggle.text

    background: Rectangle {
        radius: height / 2
        color: toggle.on ? Qt.alpha(toggle.tint, toggle.down ? 1 : 0.88)
                         : Qt.alpha(toggle.tint, toggle.down ? 0.3 : 0.16)
        // A ring only for focus reached by the keyboard, not after a click or at start.
        border.width: toggle.visualFocus ? 2 : 0
        border.color: toggle.palette.highlight
    }
}
