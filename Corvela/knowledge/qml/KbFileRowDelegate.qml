pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Records
import Pelnor.Knowledge
import Pelnor.Controls

// One file of the current project. Normally: its icon, name and information line (a click
// opens it in the records window), the edit button, its export menu and the menu to rename,
// move or delete it; the row can be dragged onto another project. In selection mode: a check circle and the
// name, a click picking or unpicking it (never the vocabulary file).
ItemDelegate {
    id: row

    required property KnowledgePane pane
    required property int index
    required property string name
    required property string info
    required property bool rich
    required property bool live
    required property bool picked
    required property bool vocabulary
    required property string rowName
    required property string dragText

    readonly property string uiLang: row.pane.engine.uiLang

    function tr(pair: string): string {
        return row.pane.text(pair, row.uiLang)
    }

    objectName: row.rowName
    Accessible.role: row.pane.selecting ? Accessible.CheckBox : Accessible.ListItem
    Accessible.name: row.name
    Accessible.description: row.pane.selecting ? "" : row.tr("点击阅读 / Click to read")
    Accessible.checkable: row.pane.selecting
    Accessible.checked: row.picked
    topPadding: 2
    bottomPadding: 2
    leftPadding: 12
    rightPadding: 8
    hoverEnabled: true
    onClicked: row.pane.selecting ? row.pane.togglePicked(row.index) : row.pane.openInRecords(row.index)

    contentItem: RowLayout {
        spacing: 8

        IconButton {
            objectName: "kb-file-pick-" + row.name
            visible: row.pane.selecting
            enabled: !row.vocabulary
            source: row.picked ? "../icons/checkmark.svg" : "../icons/circle.svg"
            tint: row.vocabulary ? row.palette.placeholderText
                 : row.picked ? row.palette.highlight : row.palette.placeholderText
            opacity: row.vocabulary ? 0.3 : 1
            name: row.name
            onClicked: row.pane.togglePicked(row.index)
        }
        SymbolIcon {
            visible: !row.pane.selecting
            name: Symbols.icon(row.rich ? "doc.richtext" : "doc")
            // Green for the live meeting's record.
            tint: row.live ? "green" : row.palette.placeholderText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // A click on the name or its information line opens the file.
            ToolTip.visible: !row.pane.selecting && readHover.hovered
            ToolTip.delay: 700
            ToolTip.text: row.tr("点击阅读 / Click to read")

            HoverHandler {
                id: readHover
            }

            Label {
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: row.live ? "green"
                     : row.pane.selecting && row.vocabulary ? row.palette.placeholderText
                     : row.palette.text
            }
            Label {
                visible: !row.pane.selecting
                Layout.fillWidth: true
                text: row.info
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: row.palette.placeholderText
            }
        }
        IconButton {
            objectName: "kb-file-edit-" + row.name
            visible: !row.pane.selecting
            source: "../icons/pencil.svg"
            tint: row.palette.placeholderText
            name: row.tr("查看或编辑 / View or edit")
            tip: row.tr("查看 / 编辑 / View / Edit")
            onClicked: row.pane.edit(row.index)
        }
        ExportMenu {
            objectName: "kb-file-export-" + row.name
            visible: !row.pane.selecting
            Layout.preferredWidth: 24
            engine: row.pane.engine
            source: KbFileRecordSource {
                engine: row.pane.engine
                fileProject: row.pane.targetProject
                fileName: row.name
            }
            fileProject: row.pane.targetProject
            fileName: row.name
            compact: true
            flat: true
            icon.width: 16
            icon.height: 16
            icon.color: row.palette.placeholderText
        }
        IconButton {
            id: more
            objectName: "kb-file-menu-" + row.name
            visible: !row.pane.selecting
            implicitWidth: 24
            source: "../icons/ellipsis.svg"
            tint: row.palette.placeholderText
            name: row.tr("重命名、移动、删除 / Rename, move, delete")
            tip: row.tr("重命名、移动到其他项目、删除 / Rename, move to another project, delete")
            onClicked: fileMenu.popup(more, 0, more.height)
        }
    }

    TapHandler {
        enabled: !row.pane.selecting
        acceptedButtons: Qt.RightButton
        onTapped: fileMenu.popup()
    }

    FramedMenu {
        id: fileMenu

        MenuItem {
            objectName: "kb-file-rename-" + row.name
            text: row.tr("重命名… / Rename…")
            onTriggered: row.pane.beginRenameFile(row.index)
        }
        // The submenu is there only while another project can take the file.
        Instantiator {
            model: fileMenu.opened && row.pane.moveTargets(row.index).length > 0 ? 1 : 0
            delegate: FramedMenu {
                id: moveMenu
                objectName: "kb-file-move-menu-" + row.name
                title: row.tr("移到项目 / Move to project")

                Instantiator {
                    model: row.pane.moveTargets(row.index)
                    delegate: MenuItem {
                        id: target
                        required property string modelData
                        objectName: "kb-file-move-" + row.name + "-" + target.modelData
                        text: target.modelData
                        onTriggered: row.pane.moveFile(row.index, target.modelData)
                    }
                    onObjectAdded: (index, object) => moveMenu.insertItem(index, object as MenuItem)
                    onObjectRemoved: (index, object) => moveMenu.removeItem(object as MenuItem)
                }
            }
            onObjectAdded: (index, object) => fileMenu.insertMenu(1, object as Menu)
            onObjectRemoved: (index, object) => fileMenu.takeMenu(1)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "kb-file-delete-" + row.name
            text: row.tr("删除… / Delete…")
            onTriggered: row.pane.beginDeleteFile(row.index)
        }
    }

    // The row carries its project and name to a chip or the list's header.
    Drag.active: dragHandler.active
    Drag.mimeData: ({ "text/plain": row.dragText })
    Drag.supportedActions: Qt.MoveAction
    Drag.dragType: Drag.Automatic
    DragHandler {
        id: dragHandler
        enabled: !row.pane.selecting
        target: null
    }
}
