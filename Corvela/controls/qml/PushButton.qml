pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// The button every screen uses: the desktop's padding around its text (Fusion's own leaves
// 3 px beside the frame) and a frame in the scheme's Dark role, which stands 3:1 off the
// window in either scheme where Fusion's, shaded from the window, vanishes in the dark.
Button {
    id: root

    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5

    background: ButtonPanel {
        implicitWidth: 80
        implicitHeight: 26
        control: root
        visible: !root.flat || root.down || root.checked || root.highlighted || root.visualFocus
                 || (root.enabled && root.hovered)
        border.color: root.visualFocus || root.highlighted ? root.palette.highlight
                    : root.enabled ? root.palette.dark : root.palette.mid
    }
}
