pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// A menu row of a single choice: checked while it is the one chosen, drawn with a radio mark
// rather than a check box, its ring in the scheme's Dark role and its dot in the text colour,
// so that both read in the dark (Fusion greys the dot down to a faint one there).
MenuItem {
    id: root

    checkable: true
    indicator: RadioIndicator {
        x: root.mirrored ? root.width - width - root.rightPadding : root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        control: root
        visible: root.checkable
        border.color: root.enabled ? root.palette.dark : root.palette.mid

        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: root.palette.text
            visible: root.checked
        }
    }
}
