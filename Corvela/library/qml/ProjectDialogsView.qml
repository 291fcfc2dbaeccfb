pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library
import Pelnor.Controls
import Pelnor.Languages

// The sidebar's dialogs over the main window: renaming a project, the confirmation before a
// project is deleted (what goes with it, and that it waits 30 days in Recently deleted), and
// the alert of an operation that failed. Each is open exactly while its view state is set, and
// is made the first time it is wanted.
Item {
    id: dialogs

    required property MainWindow window

    readonly property InterfaceText failureMessage: InterfaceText {
        engine: dialogs.window.engine
        wording: dialogs.window.failure
    }

    function tr(pair: string): string {
        return dialogs.window.text(pair, dialogs.window.engine.uiLang)
    }

    DialogSlot {
        wanted: dialogs.window.renaming !== ""
        dialog: WindowDialog {
            id: rename
            objectName: "rename-project-dialog"
            width: 360
            title: dialogs.tr("重命名项目 / Rename project")
            onRejected: dialogs.window.cancelRename()
            onAccepted: dialogs.window.commitRename()

            ColumnLayout {
                anchors.fill: parent
                spacing: 6

                Label {
                    text: dialogs.tr("名称 / Name")
                }
                FramedTextField {
                    id: renameField
                    objectName: "rename-project-field"
                    Layout.fillWidth: true
                    Accessible.name: "rename-project-field"
                    text: dialogs.window.renameText
                    onTextEdited: dialogs.window.renameText = renameField.text
                    onAccepted: rename.accept()
                }
            }
            footer: DialogButtonBox {
                AccentButton {
                    objectName: "rename-project-ok"
                    text: dialogs.tr("确定 / OK")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                PushButton {
                    objectName: "rename-project-cancel"
                    text: dialogs.tr("取消 / Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }
    }

    DialogSlot {
        wanted: dialogs.window.deleting !== ""
        dialog: WindowDialog {
            id: deletion
            objectName: "delete-project-dialog"
            width: 420
            title: dialogs.window.deletionTitle
            onRejected: dialogs.window.cancelDelete()
            onAccepted: dialogs.window.confirmDelete()

            Label {
                objectName: "delete-project-warning"
                width: deletion.availableWidth
                text: dialogs.window.deletionWarning
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                DestructiveButton {
                    objectName: "delete-project-confirm"
                    text: dialogs.tr("删除 / Delete")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                PushButton {
                    objectName: "delete-project-cancel"
                    text: dialogs.tr("取消 / Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }
    }

    DialogSlot {
        wanted: dialogs.failureMessage.text !== ""
        dialog: WindowDialog {
            id: failure
            objectName: "failure-alert"
            width: 380
            title: dialogs.tr("没有完成 / That did not work")
            onClosed: dialogs.window.dismissFailure()

            Label {
                objectName: "failure-text"
                width: failure.availableWidth
                text: dialogs.failureMessage.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                PushButton {
                    objectName: "failure-ok"
                    text: dialogs.tr("确定 / OK")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
            }
        }
    }
}
