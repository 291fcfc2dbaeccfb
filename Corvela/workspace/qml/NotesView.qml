pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Markdown
import Pelnor.Session
import Pelnor.Workspace
import Pelnor.Controls

// The live notes of the running session: a header with the file the meeting was saved as,
// copy all, the after-the-meeting menu and finalize; the AI banner; and the notes as
// Markdown, their time links going back into the transcript and web or mail links to the
// desktop; while there are none yet, the waiting text.
ColumnLayout {
    id: root

    required property Engine engine
    required property Workspace workspace

    readonly property NotesPanel panel: NotesPanel {
        engine: root.engine
    }

    spacing: 0
    // The notes are read again each time the panel appears.
    onVisibleChanged: {
        if (root.visible) {
            root.panel.refresh();
        }
    }

    Tints {
        id: tints
        base: root.palette.base
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        spacing: 10

        RowLayout {
            visible: root.panel.savedText !== ""
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 4

            IconImage {
                source: "../icons/saved.svg"
                color: root.palette.placeholderText
                sourceSize: Qt.size(14, 14)
            }
            Label {
                objectName: "notes-saved"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: root.panel.savedText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pointSize: appFont.font.pointSize - 1
                color: root.palette.placeholderText
                Accessible.name: root.panel.savedText
            }
        }

        Item {
            visible: root.panel.savedText === ""
            Layout.fillWidth: true
        }

        ToolButton {
            id: copyButton
            objectName: "notes-copy"
            enabled: root.panel.markdown !== ""
            text: root.panel.copyText
            display: AbstractButton.TextBesideIcon
            icon.source: root.panel.copied ? "../icons/checkmark.svg" : "../icons/copy.svg"
            icon.color: copyButton.palette.buttonText
            Accessible.name: root.panel.copyText
            ToolTip.visible: copyButton.hovered
            ToolTip.text: root.panel.copyHelp
            onClicked: root.panel.copyAll()
        }

        AfterMeetingMenu {
            enabled: root.panel.markdown !== ""
            panel: root.panel
        }

        ToolButton {
            id: finalizeButton
            objectName: "notes-finalize"
            enabled: root.panel.finalizeEnabled
            text: root.panel.finalizeText
            display: AbstractButton.TextBesideIcon
            icon.source: "../icons/finalize.svg"
            icon.color: finalizeButton.palette.buttonText
            opacity: root.panel.finalizing ? 0 : 1
            Accessible.name: root.panel.finalizeText
            ToolTip.visible: finalizeButton.hovered
            ToolTip.text: root.panel.finalizeHelp
            onClicked: root.panel.finalize()

            Spinner {
                objectName: "notes-finalizing"
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: root.panel.finalizing
                running: root.panel.finalizing
            }
        }
    }

    RowLayout {
        objectName: "notes-ai-banner"
        visible: root.panel.bannerText !== ""
        spacing: 4
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 6

        IconImage {
            name: Symbols.icon("exclamationmark.triangle")
            sourceSize: Qt.size(14, 14)
            color: tints.orange
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
        }
        Label {
            text: root.panel.bannerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: appFont.font.pointSize - 1
            color: tints.orange
            Accessible.name: root.panel.bannerText
            Layout.fillWidth: true
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: root.palette.mid
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        Label {
            objectName: "notes-waiting"
            visible: root.panel.markdown === ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 40
            text: root.panel.waitingText
            textFormat: Text.PlainText
            color: root.palette.placeholderText
        }

        MarkdownView {
            objectName: "notes-markdown"
            visible: root.panel.markdown !== ""
            anchors.fill: parent
            markdown: root.panel.markdown
            onLinkActivated: link => root.workspace.openLink(link)
        }

        WindowDialog {
            id: alert
            objectName: "notes-alert"
            width: Math.min(320, (parent?.width ?? 320) - 24)
            title: root.panel.alertTitle
            // A user's close leaves the state to its handler, so the dialog is not bound to it.
            readonly property bool wanted: root.panel.alertShown
            onWantedChanged: alert.wanted ? alert.open() : alert.close()
            onClosed: root.panel.dismissAlert()

            Label {
                width: alert.availableWidth
                visible: root.panel.alertMessage !== ""
                text: root.panel.alertMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                PushButton {
                    objectName: "notes-alert-ok"
                    text: "OK"
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
            }
        }
    }

    // The application's font, which the smaller and larger texts are sized from.
    FontMetrics {
        id: appFont
    }
}
