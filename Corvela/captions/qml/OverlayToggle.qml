pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// The recognition or translation switch: its symbol, with its label in the full form, on a
// capsule tinted green while on and red while off. While `dimmed` (out of use, as translation
// between one language and itself) it is drawn in the palette's disabled colours, framed and
// unfilled, rather than faded, so that its mark still reads 3:1 on the toolbar. Assistive
// technology reads it as a check box named by its tooltip.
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
    property bool dimmed: false

    readonly property color tint: toggle.on ? toggle.onTint : toggle.offTint
    // The mark: white on the filled on capsule; the red itself on the faint off one, lighter
    // on a dark toolbar, where the red reads too dark.
    readonly property color mark: toggle.dimmed ? toggle.palette.disabled.windowText
                                : toggle.on ? "white"
                                : toggle.palette.window.hslLightness < 0.5
                                  ? Qt.lighter(toggle.tint, 1.3) : toggle.tint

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
    icon.color: toggle.mark
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: toggle.on
    Accessible.name: toggle.help !== "" ? toggle.help : toggle.text

    // The label in the mark's colour (a colour set on the palette would change the palette
    // the mark is chosen from).
    contentItem: IconLabel {
        spacing: toggle.spacing
        mirrored: toggle.mirrored
        display: toggle.display
        icon: toggle.icon
        text: toggle.text
        font: toggle.font
        color: toggle.mark
    }
    background: Rectangle {
        radius: height / 2
        color: toggle.dimmed ? "transparent"
             : toggle.on ? Qt.alpha(toggle.tint, toggle.down ? 1 : 0.88)
             : Qt.alpha(toggle.tint, toggle.down ? 0.3 : 0.16)
        // A ring only for focus reached by the keyboard, not after a click or at start.
        border.width: toggle.visualFocus ? 2 : toggle.dimmed ? 1 : 0
        border.color: toggle.visualFocus ? toggle.palette.highlight : toggle.palette.mid
    }
}
