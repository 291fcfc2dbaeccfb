pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// The drop-down list every screen uses: framed as the button is, in the scheme's Dark role, and
// its list framed and shadowed as the menus are (Fusion's frame, shaded from the window, is
// lost in the dark).
ComboBox {
    id: root

    background: ButtonPanel {
        implicitWidth: 120
        implicitHeight: 24
        control: root
        visible: !root.flat || root.down
        highlighted: root.visualFocus || root.contentItem.activeFocus
        border.color: root.visualFocus || root.contentItem.activeFocus ? root.palette.highlight
                    : root.enabled ? root.palette.dark : root.palette.mid
    }
    popup.background: PopupFrame {
        fill: root.palette.base
        frame: root.palette.dark
        shadow: root.palette.shadow
        radius: 2
    }
}
