pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// One message of the previewed chat: who wrote it and when, then its text with its line breaks.
Column {
    id: root

    required property int index
    required property string messageId
    required property string from
    required property string dateText
    required property string text

    spacing: 3
    topPadding: 2
    bottomPadding: 2

    Row {
        spacing: 6
        width: root.width

        Label {
            objectName: "teams-message-from"
            text: root.from
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            width: Math.min(implicitWidth, root.width - date.width - 6)
        }
        Label {
            id: date

            objectName: "teams-message-date"
            visible: root.dateText !== ""
            text: root.dateText
            font.pixelSize: 10
            color: root.palette.placeholderText
            anchors.baseline: parent.children[0].baseline
        }
    }
    Label {
        objectName: "teams-message-text"
        width: root.width
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    }
}
