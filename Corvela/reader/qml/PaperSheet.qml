pragma ComponentBehavior: Bound

import QtQuick

// A sheet of paper on the window's background: the text background in a rounded rectangle with
// a soft shadow below it, stronger in the dark palette. The content goes inside.
Item {
    id: root

    property real radius: 4
    property real shadowRadius: 10
    property real shadowOffset: 3
    readonly property bool dark: root.palette.window.hslLightness < 0.5
    default property alias content: sheet.data

    // The shadow drawn as rings fading out to the blur radius, since the software renderer
    // offscreen has no blur effect.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real spread: root.shadowRadius * (index + 1) / 4
            x: -spread / 2
            y: root.shadowOffset - spread / 2
            width: root.width + spread
            height: root.height + spread
            radius: root.radius + spread / 2
            color: root.palette.shadow
            opacity: (root.dark ? 0.5 : 0.12) / 4
        }
    }
    Rectangle {
        id: sheet
        anchors.fill: parent
        radius: root.radius
        color: root.palette.base
    }
}
