pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library

// One item of Recently deleted: its name, its project and the days it has left, and the
// button that puts it back.
ItemDelegate {
    id: row

    required property MainWindow window
    required property int index
    required property string name
    required property string detail
    required property string rowName

    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name

    contentItem: RowLayout {
        spacing: 10

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Label {
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Label {
                text: row.detail
                textFormat: Text.PlainText
                color: row.palette.placeholderText
                font.pixelSize: 12
            }
        }
        Button {
            objectName: row.rowName
            text: row.window.text("恢复 / Restore", row.window.engine.uiLang)
            Accessible.name: row.rowName
            onClicked: row.window.trash.restore(row.index)
        }
    }
}
