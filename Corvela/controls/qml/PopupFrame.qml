pragma ComponentBehavior: Bound

import QtQuick

// The background of a menu, dialog or sheet: a framed panel over a soft shadow, so that it
// stands off whatever lies beneath it in either scheme.
Item {
    id: root

    required property color fill
    required property color frame
    required property color shadow
    property real radius: 4

    // Rings that widen and fade below the panel, offset downwards as light from above casts.
    Repeater {
        model: 4

        Rectangle {
            required property int index
            x: -index - 1
            y: -index + 1
            width: root.width + 2 * (index + 1)
            height: root.height + 2 * (index + 1)
            radius: root.radius + index + 1
            color: "transparent"
            border.width: 1
            border.color: root.shadow
            opacity: 0.2 - 0.045 * index
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.fill
        border.color: root.frame
    }
}
