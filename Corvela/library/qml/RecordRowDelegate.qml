pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library

// One record of the project page: its title, then its date, minutes and the first line of
// its notes. The row asks for its minutes and notes line when it is first shown.
ItemDelegate {
    id: row

    required property MainWindow window
    required property int index
    required property string title
    required property string fileName
    required property bool pinned
    required property string dateText
    required property string minutesText
    required property string snippet
    required property string rowName

    objectName: row.rowName
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title
    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    onClicked: row.window.openRecord(row.index)
    Component.onCompleted: row.window.records.loadMeta(row.index)

    contentItem: ColumnLayout {
        spacing: 4

        Label {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            font.bold: true
            elide: Text.ElideRight
        }
        RowLayout {
            spacing: 8

            Label {
                visible: row.dateText !== ""
                text: row.dateText
                opacity: 0.75
                font.pixelSize: 12
            }
            Label {
                visible: row.minutesText !== ""
                text: row.minutesText
                color: row.palette.placeholderText
                font.pixelSize: 12
            }
            Label {
                Layout.fillWidth: true
                visible: row.snippet !== ""
                text: row.snippet
                textFormat: Text.PlainText
                color: row.palette.placeholderText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
    }
}
