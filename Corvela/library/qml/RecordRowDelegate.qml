pragma ComponentBehavior: Bound

import QtQml.Models
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library
import Pelnor.Controls

// One record of the project page: its title, then its date, whether its record file is
// damaged, its minutes and the first line of its notes. The row asks for its minutes and notes line when it is first shown. Its menu
// (a right-click or the row's menu button) pins, renames, moves and deletes it; a swipe to
// the left shows the delete and pin buttons.
SwipeDelegate {
    id: row

    required property MainWindow window
    required property int index
    required property string title
    required property string fileName
    required property bool pinned
    required property bool live
    required property string dateText
    required property string minutesText
    required property string snippet
    required property bool damaged
    required property string rowName

    function tr(pair: string): string {
        return row.window.text(pair, row.window.engine.uiLang)
    }
    // The row's menu, made the first time it is opened: at `below` under `item`, or at the
    // pointer for none.
    property FramedMenu menu: null

    function openMenu(item: Item, below: real) {
        if (!row.menu)
            row.menu = menuComponent.createObject(row) as FramedMenu
        if (item)
            row.menu.popup(item, 0, below)
        else
            row.menu.popup()
    }

    readonly property string pinText: row.pinned ? row.tr("取消置顶 / Unpin") : row.tr("置顶 / Pin")

    objectName: row.rowName
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title
    leftPadding: 16
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    onClicked: row.window.openRecord(row.index)
    Component.onCompleted: row.window.records.loadMeta(row.index)

    contentItem: RowLayout {
        spacing: 6

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                spacing: 6

                Label {
                    Layout.fillWidth: true
                    text: row.title
                    textFormat: Text.PlainText
                    font.bold: true
                    elide: Text.ElideRight
                }
                Rectangle {
                    objectName: row.rowName + "-live"
                    visible: row.live
                    implicitWidth: 7
                    implicitHeight: 7
                    radius: 3.5
                    color: row.palette.highlight
                    Accessible.name: row.tr("本次会议 / this meeting")
                }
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
                    objectName: row.rowName + "-damaged"
                    visible: row.damaged
                    text: row.tr("记录文件已损坏 / Record file damaged")
                    color: row.palette.placeholderText
                    font.pixelSize: 12
                    font.italic: true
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
        // The row's menu, for the keyboard and for a click as well as a right-click.
        ToolButton {
            id: menuButton
            objectName: row.rowName + "-menu"
            text: "⋯"
            Accessible.name: row.tr("记录操作 / Record actions")
            implicitWidth: 28
            implicitHeight: 24
            opacity: row.hovered || row.visualFocus || (row.menu?.visible ?? false) ? 1 : 0.45
            onClicked: row.openMenu(menuButton, menuButton.height)
        }
    }

    swipe.right: RowLayout {
        anchors.right: parent.right
        height: parent.height
        spacing: 0

        Button {
            objectName: row.rowName + "-swipe-delete"
            Layout.fillHeight: true
            flat: true
            text: row.tr("删除 / Delete")
            palette.buttonText: row.palette.brightText
            background: Rectangle {
                color: row.palette.dark
            }
            onClicked: {
                row.swipe.close()
                row.window.actions.beginDeleteRecord(row.index)
            }
        }
        Button {
            objectName: row.rowName + "-swipe-pin"
            Layout.fillHeight: true
            flat: true
            text: row.pinText
            palette.buttonText: row.palette.highlightedText
            background: Rectangle {
                color: row.palette.highlight
            }
            onClicked: {
                row.swipe.close()
                row.window.actions.togglePin(row.index)
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.openMenu(null, 0)
    }

    Component {
        id: menuComponent

        FramedMenu {
            id: rowMenu
            // The item that opens the move submenu, the one submenu.
            delegate: MenuItem {
                objectName: "record-move-" + row.fileName
            }

            MenuItem {
                objectName: "record-pin-" + row.fileName
                text: row.pinText
                onTriggered: row.window.actions.togglePin(row.index)
            }
            MenuItem {
                objectName: "record-rename-" + row.fileName
                text: row.tr("重命名… / Rename…")
                onTriggered: row.window.actions.beginRenameRecord(row.index)
            }
            MenuItem {
                objectName: "record-delete-" + row.fileName
                text: row.tr("删除… / Delete…")
                onTriggered: row.window.actions.beginDeleteRecord(row.index)
            }
            // "Move to project" stands, third, only while another project exists.
            Instantiator {
                model: row.window.actions.moveTargets.length > 0 ? 1 : 0
                delegate: FramedMenu {
                    id: moveMenu
                    title: row.tr("移到项目 / Move to project")

                    Instantiator {
                        model: row.window.actions.moveTargets
                        delegate: MenuItem {
                            required property string modelData
                            objectName: "move-to-" + modelData
                            text: modelData
                            onTriggered: row.window.actions.moveRecord(row.index, modelData)
                        }
                        onObjectAdded: (index, item) => moveMenu.insertItem(index, item as MenuItem)
                        onObjectRemoved: (index, item) => moveMenu.removeItem(item as MenuItem)
                    }
                }
                onObjectAdded: (index, item) => rowMenu.insertMenu(2, item as Menu)
                onObjectRemoved: (index, item) => rowMenu.removeMenu(item as Menu)
            }
        }
    }
}
