pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// One tab of the reader's strip: its title, which selects it, and for a document the button
// that closes it.
Rectangle {
    id: root

    required property string title
    required property bool selected
    required property bool closable
    required property string closeName
    signal picked()
    signal closed()

    implicitWidth: Math.min(240, row.implicitWidth + 20)
    implicitHeight: row.implicitHeight + 8
    radius: 7
    color: root.selected ? Qt.alpha(root.palette.highlight, 0.14) : "transparent"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AbstractButton {
            id: titleButton
            objectName: root.objectName + "-title"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 240 - 20 - (root.closable ? 22 : 0))
            text: root.title
            Accessible.name: root.title
            contentItem: Label {
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.weight: root.selected ? Font.DemiBold : Font.Normal
                color: root.selected ? root.palette.text : root.palette.placeholderText
            }
            onClicked: root.picked()
        }
        ToolButton {
            objectName: root.objectName + "-close"
            visible: root.closable
            anchors.verticalCenter: parent.verticalCenter
            padding: 2
            icon.source: "../icons/xmark.svg"
            icon.width: 10
            icon.height: 10
            icon.color: root.palette.placeholderText
            display: AbstractButton.IconOnly
            text: root.closeName
            Accessible.name: root.closeName
            onClicked: root.closed()
        }
    }
}
