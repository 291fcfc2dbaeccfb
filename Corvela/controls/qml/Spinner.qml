pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The busy mark every screen uses: drawn across the whole of its box, where Fusion keeps 6 px
// of padding and leaves a speck in the small boxes screens give it.
BusyIndicator {
    id: root

    padding: 1
}
