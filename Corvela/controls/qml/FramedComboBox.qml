pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// The drop-down list every screen uses: framed as the button is, in the scheme's Dark role.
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
}
