pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Workspace
import Pelnor.Controls

// The after-the-meeting button and its menu: the notes' action items to reminders and the
// notes to a mail draft, with the alert that tells how the reminders went.
ToolButton {
    id: root

    required property NotesPanel panel

    objectName: "after-meeting"
    text: root.panel.menuLabel
    icon.source: "../icons/after-meeting.svg"
    icon.color: root.palette.buttonText
    display: AbstractButton.TextBesideIcon
    Accessible.name: root.panel.menuLabel
    ToolTip.visible: root.hovered && !menu.opened
    ToolTip.text: root.panel.menuHelp
    onClicked: {
        root.panel.openMenu();
        menu.popup(root, 0, root.height);
    }

    FramedMenu {
        id: menu
        objectName: "after-meeting-menu"

        MenuItem {
            objectName: "after-meeting-reminders"
            text: root.panel.remindersText
            enabled: root.panel.remindersEnabled
            icon.source: "../icons/checklist.svg"
            icon.color: root.palette.text
            Accessible.name: text
            onTriggered: root.panel.sendToReminders()
        }
        MenuItem {
            objectName: "after-meeting-mail"
            text: root.panel.mailText
            enabled: root.panel.mailEnabled
            icon.source: "../icons/envelope.svg"
            icon.color: root.palette.text
            Accessible.name: text
            onTriggered: root.panel.mailNotes()
        }
    }

    WindowDialog {
        id: alert
        objectName: "after-meeting-alert"
        width: Math.min(320, (parent?.width ?? 320) - 24)
        title: root.panel.remindersTitle
        // A user's close leaves the state to its handler, so the dialog is not bound to it.
        readonly property bool wanted: root.panel.menuMessage !== ""
        onWantedChanged: alert.wanted ? alert.open() : alert.close()
        onClosed: root.panel.dismissMenuMessage()

        Label {
            width: alert.availableWidth
            text: root.panel.menuMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: "after-meeting-ok"
                text: "OK"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
