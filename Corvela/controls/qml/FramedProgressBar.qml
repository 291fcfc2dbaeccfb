pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The progress bar every screen uses: its track a field framed in the scheme's Dark role, 3:1
// off the window in either scheme, where Fusion's frame, shaded from the window, vanishes in
// the dark and an empty bar with it.
ProgressBar {
    id: root

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 24
        radius: 2
        color: root.palette.base
        border.color: root.enabled ? root.palette.dark : root.palette.mid
    }
}
