pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Effects
import Pelnor.Languages

// A language's flag, round in a `size` square with a faint circle outline; a globe for
// automatic detection; nothing for a language without a flag. Assistive technology skips it:
// the language's name is always written beside it.
Item {
    id: root

    required property string code
    property real size: 17
    readonly property string flagSource: LanguageLook.flagSource(code)

    implicitWidth: size
    implicitHeight: size
    visible: flagSource !== "" || LanguageLook.isAutomatic(code)
    Accessible.ignored: true

    Image {
        id: flag
        anchors.fill: parent
        visible: false
        source: root.flagSource
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        fillMode: Image.Stretch
        smooth: true
        mipmap: true
    }
    Rectangle {
        id: round
        anchors.fill: parent
        visible: false
        radius: width / 2
        layer.enabled: true
    }
    MultiEffect {
        objectName: "flag-image"
        anchors.fill: parent
        visible: root.flagSource !== ""
        source: flag
        maskEnabled: true
        maskSource: round
        maskThresholdMin: 0.5
        maskSpreadAtMin: 1.0
    }
    Rectangle {
        anchors.fill: parent
        visible: root.flagSource !== ""
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Qt.alpha(root.palette.windowText, 0.14)
    }
    Image {
        objectName: "flag-globe"
        anchors.centerIn: parent
        visible: root.flagSource === "" && LanguageLook.isAutomatic(root.code)
        source: "../icons/globe.svg"
        sourceSize: Qt.size(root.size * 0.9, root.size * 0.9)
    }
}
