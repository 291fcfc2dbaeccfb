pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Knowledge
import Pelnor.Controls

// The linked folders of one project as expandable rows: each folder's documents (the index
// first), its count or the work running on it, and its menu (update from the original
// folder, write the index again, delete). A document picked asks the host to open it.
ColumnLayout {
    id: root

    required property Engine engine
    required property string project

    // A document of a folder was picked: its name inside the project.
    signal openDocument(string name)

    readonly property DocumentFolderRows rows: DocumentFolderRows {
        engine: root.engine
        project: root.project
    }

    function tr(pair: string): string {
        return root.rows.text(pair, root.engine.uiLang)
    }

    objectName: "document-folder-rows"
    spacing: 0

    Repeater {
        model: root.rows.folders
        delegate: ColumnLayout {
            id: folderRow

            required property string folder
            required property string status
            required property bool working
            required property bool expanded
            required property var documents
            required property string rowName

            Layout.fillWidth: true
            spacing: 0

            ItemDelegate {
                objectName: folderRow.rowName
                Layout.fillWidth: true
                Accessible.name: folderRow.rowName
                leftPadding: 12
                onClicked: root.rows.toggle(folderRow.folder)

                contentItem: RowLayout {
                    spacing: 8

                    SymbolIcon {
                        name: Symbols.icon(folderRow.expanded ? "chevron.down" : "chevron.right")
                        size: 12
                    }
                    Spinner {
                        visible: folderRow.working
                        running: folderRow.working
                        implicitWidth: 16
                        implicitHeight: 16
                    }
                    SymbolIcon {
                        visible: !folderRow.working
                        source: "../icons/folder.svg"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            Layout.fillWidth: true
                            text: folderRow.folder
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "folder-status-" + folderRow.folder
                            Layout.fillWidth: true
                            text: folderRow.status
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            color: root.palette.placeholderText
                        }
                    }
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: folderMenu.popup()
                }
                FramedMenu {
                    id: folderMenu

                    MenuItem {
                        objectName: "folder-update-" + folderRow.folder
                        enabled: !root.rows.busy
                        text: root.tr("从原文件夹更新… / Update from the original folder…")
                        onTriggered: root.rows.update(folderRow.folder)
                    }
                    MenuItem {
                        objectName: "folder-reindex-" + folderRow.folder
                        enabled: !root.rows.busy && root.rows.aiAvailable
                        text: root.tr("重新生成索引 / Write the index again")
                        onTriggered: root.rows.writeIndexAgain(folderRow.folder)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "folder-delete-" + folderRow.folder
                        enabled: !root.rows.busy
                        text: root.tr("删除文件夹… / Delete the folder…")
                        onTriggered: root.rows.beginDelete(folderRow.folder)
                    }
                }
            }

            Repeater {
                model: folderRow.expanded ? folderRow.documents : []
                delegate: ItemDelegate {
                    id: document

                    required property var modelData

                    objectName: "folder-document-" + document.modelData.name
                    Layout.fillWidth: true
                    Accessible.name: document.modelData.title
                    leftPadding: 44
                    onClicked: root.openDocument(document.modelData.name)

                    contentItem: RowLayout {
                        spacing: 8

                        SymbolIcon {
                            source: document.modelData.icon === "index" ? "../icons/list.svg"
                                  : document.modelData.icon === "plain" ? "../icons/doc-plain.svg"
                                  : "../icons/doc-rich.svg"
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                Layout.fillWidth: true
                                text: document.modelData.title
                                textFormat: Text.PlainText
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: document.modelData.parent !== ""
                                text: document.modelData.parent
                                textFormat: Text.PlainText
                                elide: Text.ElideLeft
                                font.pixelSize: 11
                                color: root.palette.placeholderText
                            }
                        }
                    }
                }
            }
        }
    }

    // The confirmation and the folder picker, outside the rows' layout.
    Item {
        Layout.preferredHeight: 0

        DialogSlot {
            wanted: root.rows.confirmDelete !== ""
            dialog: WindowDialog {
                id: deletion
                objectName: "folder-delete-dialog"
                width: 420
                title: root.rows.deleteTitle
                onRejected: root.rows.cancelDelete()
                onAccepted: root.rows.commitDelete()

                Label {
                    width: deletion.availableWidth
                    text: root.tr("里面的文档会移到「最近删除」，30 天后自动删除。原来的文件夹不受影响。 / Its documents move to Recently deleted and are removed for good after 30 days. The folder you added it from is not touched.")
                    wrapMode: Text.Wrap
                }
                footer: DialogButtonBox {
                    PushButton {
                        objectName: "folder-delete-confirm"
                        text: root.tr("删除 / Delete")
                        DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    }
                    PushButton {
                        objectName: "folder-delete-cancel"
                        text: root.tr("取消 / Cancel")
                        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    }
                }
            }
        }

        FileChooser {
            id: picker
            mode: FileChooser.Folder
            onAccepted: root.rows.picked(picker.selectedFolder)
            onRejected: root.rows.cancelPick()
        }
        Connections {
            target: root.rows
            function onRepickChanged() {
                if (root.rows.repick !== "")
                    picker.open()
            }
        }
    }
}
