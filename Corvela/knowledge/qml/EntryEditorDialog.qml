pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Knowledge
import Pelnor.Controls

// The sheet in which one vocabulary entry is typed: its correct spelling, its misheard forms
// and a note. It is open exactly while the editor holds a draft; its fields edit the draft's
// copy, and only the save button hands it over.
SheetDialog {
    id: sheet

    required property VocabularyEditor editor

    readonly property string uiLang: sheet.editor.engine.uiLang

    function tr(pair: string): string {
        return sheet.editor.text(pair, sheet.uiLang)
    }

    objectName: "vocabulary-entry-editor"
    width: 420
    closePolicy: Popup.CloseOnEscape
    // A user's close leaves the state to its handler, so the dialog is not bound to it.
    readonly property bool wanted: sheet.editor.editorOpen
    onWantedChanged: {
        if (sheet.wanted) {
            sheet.open()
            termField.forceActiveFocus()
        } else {
            sheet.close()
        }
    }
    onRejected: sheet.editor.cancelDraft()
    title: sheet.editor.draftTitle

    GridLayout {
        width: sheet.availableWidth
        columns: 2
        columnSpacing: 10
        rowSpacing: 8

        Label {
            text: sheet.tr("规范写法 / Correct spelling")
        }
        FramedTextField {
            id: termField
            objectName: "vocabulary-draft-term"
            Layout.fillWidth: true
            placeholderText: sheet.tr("例如：柯维 / e.g. Corvela")
            Accessible.name: sheet.tr("规范写法 / Correct spelling")
            text: sheet.editor.draftTerm
            onTextEdited: sheet.editor.draftTerm = termField.text
        }
        Label {
            text: sheet.tr("常见误写 / Misheard as")
        }
        FramedTextField {
            id: aliasesField
            objectName: "vocabulary-draft-aliases"
            Layout.fillWidth: true
            placeholderText: sheet.tr("逗号分隔，可留空：科维, 珂维 / comma separated, optional")
            Accessible.name: sheet.tr("常见误写 / Misheard as")
            text: sheet.editor.draftAliases
            onTextEdited: sheet.editor.draftAliases = aliasesField.text
        }
        Label {
            text: sheet.tr("备注 / Note")
        }
        FramedTextField {
            id: noteField
            objectName: "vocabulary-draft-note"
            Layout.fillWidth: true
            placeholderText: sheet.tr("可留空 / optional")
            Accessible.name: sheet.tr("备注 / Note")
            text: sheet.editor.draftNote
            onTextEdited: sheet.editor.draftNote = noteField.text
        }
    }

    footer: RowLayout {
        spacing: 8

        PushButton {
            objectName: "vocabulary-draft-cancel"
            Layout.leftMargin: 12
            Layout.bottomMargin: 12
            text: sheet.tr("取消 / Cancel")
            onClicked: sheet.reject()
        }
        Item {
            Layout.fillWidth: true
        }
        AccentButton {
            objectName: "vocabulary-draft-save"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            enabled: sheet.editor.canSaveDraft
            text: sheet.editor.draftSaveTitle
            onClicked: sheet.editor.saveDraft()
        }
    }

    // A quit asks here before the typed entry goes.
    WindowDialog {
        id: discard
        objectName: "vocabulary-draft-discard"
        // A user's close leaves the state to its handler, so the dialog is not bound to it.
        readonly property bool wanted: sheet.editor.confirmDiscard
        onWantedChanged: {
            if (!discard.wanted) {
                discard.close();
                return;
            }
            // A quit from the tray asks here: the window comes forward with the question.
            const window = sheet.contentItem.Window.window;
            if (window) {
                window.show();
                window.raise();
                window.requestActivate();
            }
            discard.open();
        }
        title: sheet.tr("放弃修改？ / Discard changes?")
        onRejected: sheet.editor.keepDraft()
        onAccepted: sheet.editor.discardDraft()
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "vocabulary-draft-discard-confirm"
                text: sheet.tr("放弃 / Discard")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: discard.accept()
            }
            PushButton {
                objectName: "vocabulary-draft-keep-editing"
                text: sheet.tr("继续编辑 / Keep editing")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
