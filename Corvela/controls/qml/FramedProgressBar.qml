pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The progress bar every screen uses: a thin track, as the desktops draw theirs (at the style's
// 24 px an empty bar reads as a text field), framed in the scheme's Dark role, 3:1 off the
// window in either scheme, and filled in the highlight.
ProgressBar {
    id: root

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 6
        radius: 3
        color: root.palette.base
        border.color: root.enabled ? root.palette.dark : root.palette.mid
    }
    contentItem: Item {
        implicitWidth: 120
        implicitHeight: 6

        Rectangle {
            width: (root.indeterminate ? 1.0 : root.position) * parent.width
            height: parent.height
            radius: 3
            color: root.enabled ? root.palette.highlight : root.palette.mid
        }
    }
}
