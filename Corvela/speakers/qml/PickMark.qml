pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Speakers

// Whether a line is picked: a filled accent circle with a check mark, or an empty ring.
Rectangle {
    id: root

    required property bool on
    // The interface language shown; the label follows it.
    required property string uiLang

    implicitWidth: 16
    implicitHeight: 16
    radius: width / 2
    color: root.on ? root.palette.highlight : "transparent"
    border.width: root.on ? 0 : 1.5
    border.color: Qt.rgba(root.palette.windowText.r, root.palette.windowText.g,
                          root.palette.windowText.b, 0.3)
    Accessible.role: Accessible.Graphic
    Accessible.name: PickTexts.markLabel(root.on, root.uiLang)

    Text {
        visible: root.on
        anchors.centerIn: parent
        text: "✓"
        font.pixelSize: Math.round(root.height * 0.7)
        font.bold: true
        color: root.palette.highlightedText
    }
}
