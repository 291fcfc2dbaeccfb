pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library
import Pelnor.Controls

// The record list's dialogs: deleting a record, deleting the project, renaming the project,
// regenerating every record's notes and renaming a record. Each is open exactly while its
// state is set, and any of its buttons or its dismissal clears that state. Each is made the
// first time it is wanted.
Item {
    id: dialogs

    required property MainWindow window
    readonly property RecordListActions actions: dialogs.window.actions

    function tr(pair: string): string {
        return dialogs.window.text(pair, dialogs.window.engine.uiLang)
    }

    component ActionDialog: WindowDialog {
        width: 420
    }

    DialogSlot {
        wanted: dialogs.actions.confirmDelete !== ""
        dialog: ActionDialog {
            id: deleteRecord
            objectName: "delete-record-dialog"
            title: dialogs.tr("删除记录 / Delete record")
            onAccepted: dialogs.actions.deleteRecord()
            onRejected: dialogs.actions.cancelDeleteRecord()

            Label {
                objectName: "delete-record-message"
                width: deleteRecord.availableWidth
                text: dialogs.actions.deleteMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                DestructiveButton {
                    objectName: "delete-record-confirm"
                    text: dialogs.tr("删除 / Delete")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                PushButton {
                    objectName: "delete-record-cancel"
                    text: dialogs.tr("取消 / Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }
    }

    DialogSlot {
        wanted: dialogs.actions.confirmDeleteProject
        dialog: ActionDialog {
            id: deleteProject
            objectName: "list-delete-project-dialog"
            title: dialogs.actions.deleteProjectTitle
            onAccepted: dialogs.actions.deleteProject()
            onRejected: dialogs.actions.cancelDeleteProject()

            Label {
                objectName: "list-delete-project-warning"
                width: deleteProject.availableWidth
                text: dialogs.actions.deleteProjectWarning
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                DestructiveButton {
                    objectName: "list-delete-project-confirm"
                    text: dialogs.tr("删除 / Delete")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                PushButton {
                    objectName: "list-delete-project-cancel"
                    text: dialogs.tr("取消 / Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }
    }

    DialogSlot {
        wanted: dialogs.actions.renamingProject
        dialog: ActionDialog {
            id: renameProject
            objectName: "list-rename-project-dialog"
            width: 360
            title: dialogs.tr("重命名项目 / Rename project")
            onAccepted: dialogs.actions.commitRenameProject()
            onRejected: dialogs.actions.cancelRenameProject()
            onOpened: projectName.forceActiveFocus()

            ColumnLayout {
                anchors.fill: parent
                spacing: 6

                Label {
                    text: dialogs.tr("名称 / Name")
                }
                FramedTextField {
                    id: projectName
                    objectName: "list-rename-project-field"
                    Layout.fillWidth: true
                    Accessible.name: "list-rename-project-field"
                    text: dialogs.actions.projectNameText
                    onTextEdited: dialogs.actions.projectNameText = projectName.text
                    onAccepted: renameProject.accept()
                }
            }
            footer: DialogButtonBox {
                AccentButton {
                    objectName: "list-rename-project-ok"
                    text: dialogs.tr("确定 / OK")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                PushButton {
                    objectName: "list-rename-project-cancel"
                    text: dialogs.tr("取消 / Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }
    }

    DialogSlot {
        wanted: dialogs.actions.confirmRegenerate
        dialog: ActionDialog {
            id: regenerate
            objectName: "regenerate-all-dialog"
            title: dialogs.tr("重新生成全部记录？ / Regenerate all records?")
            onAccepted: dialogs.actions.startRegenerate()
            onRejected: dialogs.actions.cancelRegenerate()

            Label {
                objectName: "regenerate-all-message"
                width: regenerate.availableWidth
                text: dialogs.actions.regenerateMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                AccentButton {
                    objectName: "regenerate-all-start"
                    text: dialogs.tr("开始 / Start")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                PushButton {
                    objectName: "regenerate-all-cancel"
                    text: dialogs.tr("取消 / Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }
    }

    DialogSlot {
        wanted: dialogs.actions.renaming !== ""
        dialog: ActionDialog {
            id: renameRecord
            objectName: "rename-record-dialog"
            title: dialogs.tr("重命名记录 / Rename record")
            onAccepted: dialogs.actions.commitRenameRecord()
            onRejected: dialogs.actions.cancelRenameRecord()
            onOpened: recordTitle.forceActiveFocus()

            ColumnLayout {
                anchors.fill: parent
                spacing: 6

                Label {
                    Layout.fillWidth: true
                    text: dialogs.tr("文件名保留日期前缀，转写文件一起改名。 / The date prefix stays; the transcript files are renamed too.")
                    wrapMode: Text.Wrap
                }
                Label {
                    text: dialogs.tr("标题 / Title")
                }
                FramedTextField {
                    id: recordTitle
                    objectName: "rename-record-field"
                    Layout.fillWidth: true
                    Accessible.name: "rename-record-field"
                    text: dialogs.actions.renameText
                    onTextEdited: dialogs.actions.renameText = recordTitle.text
                    onAccepted: renameRecord.accept()
                }
            }
            footer: DialogButtonBox {
                AccentButton {
                    objectName: "rename-record-ok"
                    text: dialogs.tr("重命名 / Rename")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                PushButton {
                    objectName: "rename-record-cancel"
                    text: dialogs.tr("取消 / Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }
    }
}
