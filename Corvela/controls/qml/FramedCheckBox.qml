pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// The check box every screen uses: its box framed in the scheme's Dark role, 3:1 off the
// window and the fields in either scheme (Fusion shades the frame from the window colour).
CheckBox {
    id: root

    indicator: CheckIndicator {
        x: root.text ? (root.mirrored ? root.width - width - root.rightPadding : root.leftPadding)
                     : root.leftPadding + (root.availableWidth - width) / 2
        y: root.topPadding + (root.availableHeight - height) / 2
        baseLightness: root.enabled ? 1.25 : 1.0
        control: root
        border.color: root.visualFocus ? root.palette.highlight
                    : root.enabled ? root.palette.dark : root.palette.mid
    }
}
