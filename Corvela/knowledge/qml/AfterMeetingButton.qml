pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Knowledge
import Pelnor.Controls

// The after-the-meeting menu of the file in the editor, as a compact button: the action items
// of its text to reminders and the text to a mail draft, with the alert that tells how the
// reminders went.
IconButton {
    id: root

    required property KbFileEditor editor

    objectName: "kb-file-editor-after-meeting"
    source: "../icons/paperplane.svg"
    name: root.editor.afterMeetingName
    tip: root.editor.afterMeetingHelp
    tint: root.palette.placeholderText
    implicitWidth: 28
    Accessible.role: Accessible.ButtonMenu
    onClicked: {
        root.editor.openAfterMeeting()
        menu.popup(root, 0, root.height)
    }

    FramedMenu {
        id: menu
        objectName: "kb-file-editor-after-meeting-menu"

        MenuItem {
            objectName: "kb-file-editor-reminders"
            text: root.editor.remindersText
            enabled: root.editor.remindersEnabled
            Accessible.name: text
            onTriggered: root.editor.sendToReminders()
        }
        MenuItem {
            objectName: "kb-file-editor-mail"
            text: root.editor.text("邮件草稿 / Email draft", root.editor.engine.uiLang)
            enabled: root.editor.mailEnabled
            Accessible.name: text
            onTriggered: root.editor.mailNotes()
        }
    }

    WindowDialog {
        id: alert
        objectName: "kb-file-editor-after-meeting-alert"
        width: Math.min(320, (parent?.width ?? 320) - 24)
        title: root.editor.text("提醒事项 / Reminders", root.editor.engine.uiLang)
        // A user's close leaves the state to its handler, so the dialog is not bound to it.
        readonly property bool wanted: root.editor.menuMessage !== ""
        onWantedChanged: alert.wanted ? alert.open() : alert.close()
        onClosed: root.editor.dismissMenuMessage()

        Label {
            width: alert.availableWidth
            text: root.editor.menuMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: "kb-file-editor-after-meeting-ok"
                text: root.editor.text("确定 / OK", root.editor.engine.uiLang)
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
