pragma ComponentBehavior: Bound

import QtQuick

// A picked line's round mark: filled with a check while picked, an empty ring otherwise.
Rectangle {
    id: root

    property bool on: false

    implicitWidth: 16
    implicitHeight: 16
    radius: 8
    color: root.on ? root.palette.highlight : "transparent"
    border.width: root.on ? 0 : 1.5
    border.color: root.palette.mid

    Image {
        anchors.centerIn: parent
        visible: root.on
        source: "../icons/checkmark.svg"
        sourceSize.width: 12
        sourceSize.height: 12
    }
}
