pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Library
import Pelnor.Controls

// One item of Recently deleted: its name, its project and the days it has left, and the
// button that puts it back.
SwipeDelegate {
    id: row

    required property MainWindow window
    required property int index
    required property string name
    required property string detail
    required property string rowName
    required property bool isRecord
    required property string key

    // The row asks its page to confirm a removal for good of its item, named by its key: the
    // row may hold another item by the time the user confirms.
    signal deleteForGood(string key)

    function tr(pair: string): string {
        return row.window.text(pair, row.window.engine.uiLang)
    }

    // The row's menu, made the first time it is opened.
    property FramedMenu menu: null

    function openMenu() {
        if (!row.menu)
            row.menu = menuComponent.createObject(row) as FramedMenu
        row.menu.popup()
    }

    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name

    contentItem: RowLayout {
        spacing: 10

        IconImage {
            name: Symbols.icon(row.isRecord ? "doc.text" : "doc")
            sourceSize: Qt.size(16, 16)
            color: row.palette.placeholderText
        }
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
        PushButton {
            objectName: row.rowName
            text: row.tr("恢复 / Restore")
            Accessible.name: row.rowName
            onClicked: row.window.trash.restore(row.index)
        }
        ToolButton {
            objectName: row.rowName + "-menu"
            text: "⋯"
            Accessible.name: row.tr("更多 / More")
            implicitWidth: 28
            onClicked: row.openMenu()
        }
    }

    swipe.right: Button {
        anchors.right: parent.right
        height: parent.height
        flat: true
        text: row.tr("彻底删除 / Delete for good")
        palette.buttonText: row.palette.brightText
        background: Rectangle {
            color: row.palette.dark
        }
        onClicked: {
            row.swipe.close()
            row.deleteForGood(row.key)
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.openMenu()
    }

    Component {
        id: menuComponent

        FramedMenu {
            MenuItem {
                text: row.tr("恢复 / Restore")
                onTriggered: row.window.trash.restore(row.index)
            }
            MenuItem {
                objectName: "purge-" + row.rowName.substring("restore-".length)
                text: row.tr("彻底删除… / Delete for good…")
                onTriggered: row.deleteForGood(row.key)
            }
        }
    }
}
