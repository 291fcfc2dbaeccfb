pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Knowledge
import Pelnor.Controls
import Pelnor.Languages

// The knowledge pane's dialogs: the file editor and vocabulary sheets, deleting a record or
// the picked files, a new project, renaming a record or a project, deleting a project, a
// failed project digest. Each
// is open exactly while its field of the pane is set; both buttons and a dismissal clear it.
Item {
    id: dialogs

    required property KnowledgePane pane

    function tr(pair: string): string {
        return dialogs.pane.text(pair, dialogs.pane.engine.uiLang)
    }

    KbFileEditorDialog {
        engine: dialogs.pane.engine
        fileName: dialogs.pane.editingName
        fileProject: dialogs.pane.editingProject
        shown: dialogs.pane.editingName !== ""
        onFinished: dialogs.pane.closeEditor()
    }

    WindowDialog {
        id: deleteFile
        objectName: "kb-delete-file-dialog"
        width: 400
        readonly property bool wanted: dialogs.pane.confirmDeleteFile !== ""
        onWantedChanged: deleteFile.wanted ? deleteFile.open() : deleteFile.close()
        title: dialogs.tr("删除记录 / Delete record")
        onRejected: dialogs.pane.cancelDeleteFile()
        onAccepted: dialogs.pane.commitDeleteFile()

        Label {
            width: deleteFile.availableWidth
            text: dialogs.pane.deleteFileMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "kb-delete-file-confirm"
                text: dialogs.tr("删除 / Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            PushButton {
                objectName: "kb-delete-file-cancel"
                text: dialogs.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    WindowDialog {
        id: deletePicked
        objectName: "kb-delete-picked-dialog"
        width: 400
        readonly property bool wanted: dialogs.pane.confirmDeletePicked
        onWantedChanged: deletePicked.wanted ? deletePicked.open() : deletePicked.close()
        title: dialogs.pane.deletePickedTitle
        onRejected: dialogs.pane.cancelDeletePicked()
        onAccepted: dialogs.pane.commitDeletePicked()

        Label {
            width: deletePicked.availableWidth
            text: dialogs.pane.deletePickedMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "kb-delete-picked-confirm"
                text: dialogs.tr("删除 / Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            PushButton {
                objectName: "kb-delete-picked-cancel"
                text: dialogs.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    WindowDialog {
        id: newProject
        objectName: "kb-new-project-dialog"
        width: 400
        readonly property bool wanted: dialogs.pane.showNewProject
        onWantedChanged: {
            if (newProject.wanted) {
                newProject.open()
                newProjectField.forceActiveFocus()
            } else {
                newProject.close()
            }
        }
        title: dialogs.tr("新建项目 / New project")
        onRejected: dialogs.pane.cancelNewProject()

        ColumnLayout {
            width: newProject.availableWidth
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: dialogs.tr("同一项目的资料和会议记录放在一起；回答时只用勾选的项目。 / Files and meeting records of one project live together; only checked projects are used for answers.")
                wrapMode: Text.Wrap
            }
            FramedTextField {
                id: newProjectField
                objectName: "kb-new-project-name"
                Layout.fillWidth: true
                placeholderText: dialogs.tr("名称 / Name")
                Accessible.name: dialogs.tr("名称 / Name")
                text: dialogs.pane.newProjectName
                onTextEdited: dialogs.pane.newProjectName = newProjectField.text
                onAccepted: dialogs.pane.createProject()
            }
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: "kb-new-project-create"
                text: dialogs.tr("创建 / Create")
                enabled: dialogs.pane.canCreate
                onClicked: dialogs.pane.createProject()
            }
            PushButton {
                objectName: "kb-new-project-cancel"
                text: dialogs.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    WindowDialog {
        id: renameFile
        objectName: "kb-rename-file-dialog"
        width: 400
        readonly property bool wanted: dialogs.pane.renamingFile !== ""
        onWantedChanged: {
            if (renameFile.wanted) {
                renameFile.open()
                renameFileField.forceActiveFocus()
            } else {
                renameFile.close()
            }
        }
        title: dialogs.tr("重命名记录 / Rename record")
        onRejected: dialogs.pane.cancelRenameFile()
        onAccepted: dialogs.pane.commitRenameFile()

        ColumnLayout {
            width: renameFile.availableWidth
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: dialogs.tr("文件名保留日期前缀，转写文件一起改名。 / The date prefix stays; the transcript files are renamed too.")
                wrapMode: Text.Wrap
            }
            FramedTextField {
                id: renameFileField
                objectName: "kb-rename-file-title"
                Layout.fillWidth: true
                placeholderText: dialogs.tr("标题 / Title")
                Accessible.name: dialogs.tr("标题 / Title")
                text: dialogs.pane.renameFileText
                onTextEdited: dialogs.pane.renameFileText = renameFileField.text
                onAccepted: renameFile.accept()
            }
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: "kb-rename-file-confirm"
                text: dialogs.tr("重命名 / Rename")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            PushButton {
                objectName: "kb-rename-file-cancel"
                text: dialogs.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    WindowDialog {
        id: renameProject
        objectName: "kb-rename-project-dialog"
        width: 360
        readonly property bool wanted: dialogs.pane.renaming !== ""
        onWantedChanged: {
            if (renameProject.wanted) {
                renameProject.open()
                renameProjectField.forceActiveFocus()
            } else {
                renameProject.close()
            }
        }
        title: dialogs.tr("重命名项目 / Rename")
        onRejected: dialogs.pane.cancelRename()
        onAccepted: dialogs.pane.commitRename()

        FramedTextField {
            id: renameProjectField
            objectName: "kb-rename-project-name"
            width: renameProject.availableWidth
            placeholderText: dialogs.tr("名称 / Name")
            Accessible.name: dialogs.tr("名称 / Name")
            text: dialogs.pane.renameText
            onTextEdited: dialogs.pane.renameText = renameProjectField.text
            onAccepted: renameProject.accept()
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: "kb-rename-project-confirm"
                text: dialogs.tr("确定 / OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            PushButton {
                objectName: "kb-rename-project-cancel"
                text: dialogs.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    WindowDialog {
        id: deleteProject
        objectName: "kb-delete-project-dialog"
        width: 420
        readonly property bool wanted: dialogs.pane.confirmDeleteProject !== ""
        onWantedChanged: deleteProject.wanted ? deleteProject.open() : deleteProject.close()
        title: dialogs.tr("删除项目 / Delete project")
        onRejected: dialogs.pane.cancelDeleteProject()
        onAccepted: dialogs.pane.commitDeleteProject()

        Label {
            width: deleteProject.availableWidth
            text: dialogs.pane.deleteProjectWarning
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "kb-delete-project-confirm"
                text: dialogs.tr("删除 / Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            PushButton {
                objectName: "kb-delete-project-cancel"
                text: dialogs.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    SheetDialog {
        id: vocabulary
        objectName: "kb-vocabulary-sheet"
        padding: 0
        closePolicy: Popup.CloseOnEscape
        readonly property bool wanted: dialogs.pane.vocabularyProject !== ""
        onWantedChanged: vocabulary.wanted ? vocabulary.open() : vocabulary.close()
        onClosed: dialogs.pane.closeVocabulary()

        Loader {
            active: vocabulary.wanted
            sourceComponent: VocabularyView {
                engine: dialogs.pane.engine
                project: dialogs.pane.vocabularyProject
                onDone: vocabulary.close()
            }
        }
    }

    WindowDialog {
        id: digestFailure
        objectName: "kb-digest-failure"
        width: 420
        readonly property bool wanted: digestFailure.message.text !== ""
        readonly property InterfaceText message: InterfaceText {
            engine: dialogs.pane.engine
            wording: dialogs.pane.digestError
        }
        onWantedChanged: digestFailure.wanted ? digestFailure.open() : digestFailure.close()
        title: dialogs.tr("项目摘要失败 / Project digest failed")
        onClosed: dialogs.pane.clearDigestError()

        Label {
            objectName: "kb-digest-failure-text"
            width: digestFailure.availableWidth
            text: digestFailure.message.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: "kb-digest-failure-ok"
                text: dialogs.tr("确定 / OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
