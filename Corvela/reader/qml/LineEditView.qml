pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Reader
import Pelnor.Controls

// The editor of one transcript line, shown by the transcript page in place of the line's
// text: the text, the translation when the line has one, Cancel and Save. Return in a field
// saves, Shift+Return breaks the line (a saved line feed becomes a blank), Escape cancels. Its
// host closes it on finished().
ColumnLayout {
    id: root

    required property RecordReaderModel reader
    required property int line
    signal finished()

    readonly property LineEditor editor: LineEditor {
        reader: root.reader
        line: root.line
        onFinished: root.finished()
    }

    spacing: 6
    Keys.onEscapePressed: root.editor.cancel()

    FramedTextArea {
        id: textField
        objectName: "line-edit-text"
        Layout.fillWidth: true
        Layout.topMargin: 2
        wrapMode: TextEdit.Wrap
        placeholderText: root.editor.textLabel
        Accessible.name: root.editor.textLabel
        text: root.editor.draft
        focus: true
        onTextChanged: root.editor.draft = textField.text
        Keys.onReturnPressed: (event) => root.submit(event)
        Keys.onEnterPressed: (event) => root.submit(event)
    }
    FramedTextArea {
        id: translation
        objectName: "line-edit-translation"
        Layout.fillWidth: true
        visible: root.editor.hasTranslation
        wrapMode: TextEdit.Wrap
        placeholderText: root.editor.translationLabel
        Accessible.name: root.editor.translationLabel
        text: root.editor.draftTranslation
        onTextChanged: root.editor.draftTranslation = translation.text
        Keys.onReturnPressed: (event) => root.submit(event)
        Keys.onEnterPressed: (event) => root.submit(event)
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 2
        spacing: 10

        Item {
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "line-edit-cancel"
            text: root.editor.cancelText
            onClicked: root.editor.cancel()
        }
        AccentButton {
            objectName: "line-edit-save"
            text: root.editor.saveText
            enabled: root.editor.canSave
            onClicked: root.editor.save()
        }
    }

    // A quit asks here before the typed correction goes.
    WindowDialog {
        id: discard
        objectName: "line-edit-discard"
        // A user's close leaves the state to its handler, so the dialog is not bound to it.
        readonly property bool wanted: root.editor.confirmDiscard
        onWantedChanged: {
            if (!discard.wanted) {
                discard.close();
                return;
            }
            // A quit from the tray asks here: the window comes forward with the question.
            const window = discard.parent ? discard.parent.Window.window : null;
            if (window) {
                window.show();
                window.raise();
                window.requestActivate();
            }
            discard.open();
        }
        title: root.editor.discardTitle
        onRejected: root.editor.keepEditing()
        onAccepted: root.editor.discard()
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "line-edit-discard-confirm"
                text: root.editor.discardText
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: discard.accept()
            }
            PushButton {
                objectName: "line-edit-keep-editing"
                text: root.editor.keepEditingText
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    function submit(event: KeyEvent) {
        if (event.modifiers & Qt.ShiftModifier) {
            event.accepted = false;
        } else {
            root.editor.save();
        }
    }
}
