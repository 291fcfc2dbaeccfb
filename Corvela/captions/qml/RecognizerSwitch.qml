pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Captions

// The wide toolbar's recognizer switch: two segments, the speech analyzer ("apple") and the
// precise model ("qwen"), the one in use marked; none is for another recognizer. A segment
// asks the controller for its recognizer. Segments are named `objectName` + "-" + tag.
Control {
    id: root

    required property OverlayPickers pickers

    implicitHeight: 22
    implicitWidth: Math.max(110, segments.implicitWidth + leftPadding + rightPadding)
    padding: 2
    Accessible.role: Accessible.Grouping
    Accessible.name: root.pickers.engineHelp
    ToolTip.visible: hovered
    ToolTip.text: root.pickers.engineHelp

    background: Rectangle {
        radius: 6
        color: Qt.alpha(root.palette.windowText, 0.08)
    }
    contentItem: RowLayout {
        id: segments
        spacing: 2

        Repeater {
            // Fixed tags, so that a switch of the interface language keeps the segments.
            model: ["apple", "qwen"]
            delegate: AbstractButton {
                id: segment
                required property string modelData
                readonly property bool selected: root.pickers.engineName === segment.modelData

                objectName: root.objectName + "-" + segment.modelData
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: label.implicitWidth + 12
                text: segment.modelData === "apple" ? root.pickers.whisperText
                                                    : root.pickers.preciseText
                Accessible.role: Accessible.RadioButton
                Accessible.checkable: true
                Accessible.checked: segment.selected
                Accessible.name: segment.text
                background: Rectangle {
                    radius: 4
                    visible: segment.selected
                    color: root.palette.base
                    border.width: 0.5
                    border.color: Qt.alpha(root.palette.windowText, 0.2)
                }
                contentItem: Label {
                    id: label
                    text: segment.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 11
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    // Legible on the card in both palettes.
                    color: Qt.alpha(root.palette.windowText, segment.selected ? 1 : 0.7)
                }
                onClicked: root.pickers.pickEngine(segment.modelData)
            }
        }
    }
}
