pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Reader
import Pelnor.Controls

// The find-and-replace sheet's content: the wrong form, the right one, the preview of the lines
// that change, the vocabulary checkbox and the two actions. The reader shows it in its sheet
// while it is replacing; each opening makes it anew.
Pane {
    id: root

    required property RecordReaderModel reader

    readonly property RecordReplaceSheet sheet: RecordReplaceSheet {
        reader: root.reader
    }

    padding: 16
    width: 380
    focus: true
    Keys.onEscapePressed: root.sheet.cancel()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        Label {
            text: root.sheet.titleText
            textFormat: Text.PlainText
            font.bold: true
            font.pointSize: root.font.pointSize * 1.15
        }
        FramedTextField {
            objectName: "replace-find"
            Layout.fillWidth: true
            placeholderText: root.sheet.findPlaceholder
            Accessible.name: root.sheet.findPlaceholder
            text: root.sheet.find
            focus: true
            onTextEdited: root.sheet.find = text
            onAccepted: root.sheet.submit()
        }
        FramedTextField {
            objectName: "replace-with"
            Layout.fillWidth: true
            placeholderText: root.sheet.withPlaceholder
            Accessible.name: root.sheet.withPlaceholder
            text: root.sheet.replacement
            onTextEdited: root.sheet.replacement = text
            onAccepted: root.sheet.submit()
        }
        Label {
            id: status
            objectName: "replace-status"
            Layout.fillWidth: true
            text: root.sheet.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: root.font.pointSize * 0.9
            color: status.palette.placeholderText
            Accessible.name: text
        }
        FramedCheckBox {
            id: remember
            objectName: "replace-remember"
            Layout.fillWidth: true
            text: root.sheet.rememberText
            Accessible.name: text
            enabled: root.sheet.canRemember
            checked: root.sheet.remember
            onToggled: root.sheet.remember = remember.checked

            contentItem: ColumnLayout {
                spacing: 2

                Label {
                    Layout.leftMargin: remember.indicator.width + remember.spacing
                    Layout.fillWidth: true
                    text: remember.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: remember.enabled ? remember.palette.windowText
                                            : remember.palette.placeholderText
                }
                Label {
                    id: note
                    Layout.leftMargin: remember.indicator.width + remember.spacing
                    Layout.fillWidth: true
                    text: root.sheet.rememberNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: root.font.pointSize * 0.85
                    color: note.palette.placeholderText
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "replace-cancel"
                text: root.sheet.cancelText
                onClicked: root.sheet.cancel()
            }
            AccentButton {
                objectName: "replace-apply"
                text: root.sheet.applyText
                enabled: root.sheet.canApply
                onClicked: root.sheet.submit()
            }
        }
    }
}
