pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The menu every screen opens: framed and shadowed, as wide as its widest row (so that no
// row is cut) and kept inside its window, however wide its rows or near the edge it opens.
Menu {
    id: root

    // Rows count by their implicit width: the list lays them out only as the menu opens.
    width: {
        let widest = root.implicitWidth
        for (let i = 0; i < root.count; ++i) {
            const item = root.itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth + root.leftPadding + root.rightPadding)
        }
        const room = (root.Overlay.overlay?.width ?? 0) - 2 * root.margins
        return room > 0 ? Math.min(widest, room) : widest
    }
    margins: 6
    padding: 2
    // Rows made from a model can wait for this (an Instantiator's `active`), so that a menu
    // never opened holds none. The opener sets it just before the menu pops up: rows added
    // to a menu already showing are not all placed, and the last can lie over the first.
    property bool wanted: false
    // A row whose height follows a condition gets it as the menu opens, not at its next
    // layout, so the menu is placed by its full height.
    onAboutToShow: (root.contentItem as ListView)?.forceLayout()

    background: PopupFrame {
        implicitWidth: 200
        implicitHeight: 20
        fill: root.palette.base
        frame: root.palette.dark
        shadow: root.palette.shadow
    }
}
