pragma ComponentBehavior: Bound

import QtQuick

// One horizontal slice of the transcript's sheet of paper, drawn behind a row so that the
// sheet is whole however many rows are built: the text background with a faint edge standing
// in for the shadow, and rounded corners on the top slice and the bottom one.
Item {
    id: root

    property bool first: false
    property bool last: false
    readonly property bool dark: root.palette.window.hslLightness < 0.5
    readonly property real edge: root.dark ? 0.5 : 0.12

    Rectangle {
        x: -1
        width: 1
        y: root.first ? 3 : 0
        height: root.height - (root.first ? 3 : 0) - (root.last ? 3 : 0)
        color: root.palette.shadow
        opacity: root.edge
    }
    Rectangle {
        x: root.width
        width: 1
        y: root.first ? 3 : 0
        height: root.height - (root.first ? 3 : 0) - (root.last ? 3 : 0)
        color: root.palette.shadow
        opacity: root.edge
    }
    Rectangle {
        visible: root.last
        x: 2
        width: root.width - 4
        y: root.height
        height: 3
        color: root.palette.shadow
        opacity: root.edge / 2
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: root.first ? -1 : 0
        anchors.bottomMargin: root.last ? -1 : 0
        radius: root.first || root.last ? 5 : 0
        color: root.palette.shadow
        opacity: root.edge
        visible: root.first || root.last
    }
    Rectangle {
        anchors.fill: parent
        radius: root.first || root.last ? 4 : 0
        color: root.palette.base
    }
    // Squares the corners on the side that joins the next slice.
    Rectangle {
        visible: root.first !== root.last
        x: 0
        width: root.width
        height: Math.min(6, root.height)
        y: root.first ? root.height - height : 0
        color: root.palette.base
    }
}
