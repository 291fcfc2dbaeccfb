pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// A menu row of a single choice: checked while it is the one chosen, drawn with a radio mark
// rather than a check box.
MenuItem {
    id: root

    checkable: true
    indicator: RadioIndicator {
        x: root.mirrored ? root.width - width - root.rightPadding : root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        control: root
        visible: root.checkable
    }
}
