pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// One chat of the picker: the icon of its kind, its title, when it was last written to and
// its last message; the whole row picks it.
ItemDelegate {
    id: root

    required property int index
    required property string title
    required property string symbol
    required property string dateText
    required property string preview

    objectName: "teams-chat"
    Accessible.name: "teams-chat"
    Accessible.description: root.title
    topPadding: 6
    bottomPadding: 6

    contentItem: RowLayout {
        spacing: 10

        IconImage {
            source: "../icons/" + root.symbol + ".svg"
            color: root.palette.placeholderText
            sourceSize: Qt.size(20, 20)
            horizontalAlignment: Image.AlignHCenter
            Layout.preferredWidth: 26
            Layout.alignment: Qt.AlignTop
            Accessible.ignored: true
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                Label {
                    objectName: "teams-chat-title"
                    text: root.title
                    textFormat: Text.PlainText
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "teams-chat-date"
                    visible: root.dateText !== ""
                    text: root.dateText
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
            }
            Label {
                objectName: "teams-chat-preview"
                visible: root.preview !== ""
                text: root.preview
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: root.palette.placeholderText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
