pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Reader
import Pelnor.Speakers
import Pelnor.Controls

// The speaker prompt of one transcript line: the name field with its offers, the checkbox that
// keeps the change to this passage, the footnote of which lines change, and the two actions.
// Its host (the transcript page's popover) makes it anew for each opening and closes it on
// finished().
Pane {
    id: root

    required property RecordReaderModel reader
    required property int line
    property bool single: false
    property list<string> suggestions
    property list<string> known
    // The name was handed to the reader, or the prompt cancelled.
    signal finished()

    readonly property RecordSpeakerPrompt prompt: RecordSpeakerPrompt {
        reader: root.reader
        line: root.line
        single: root.single
        suggestions: root.suggestions
        known: root.known
        onFinished: root.finished()
    }

    padding: 16
    width: 340
    focus: true
    Keys.onEscapePressed: root.prompt.cancel()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        Label {
            text: root.prompt.titleText
            textFormat: Text.PlainText
            font.bold: true
            font.pointSize: root.font.pointSize * 1.15
        }
        FramedTextField {
            id: field
            objectName: "record-speaker-field"
            Layout.fillWidth: true
            placeholderText: root.prompt.namePlaceholder
            Accessible.name: root.prompt.namePlaceholder
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            text: root.prompt.name
            focus: true
            onTextEdited: root.prompt.name = text
            onAccepted: root.prompt.submit()
            Keys.onDownPressed: (event) => event.accepted = root.prompt.offers.step(1, field.preeditText.length > 0)
            Keys.onUpPressed: (event) => event.accepted = root.prompt.offers.step(-1, field.preeditText.length > 0)
        }
        NameOffers {
            Layout.fillWidth: true
            visible: root.prompt.offers.offers.length > 0
            row: root.prompt.offers
        }
        FramedCheckBox {
            id: onlyHere
            objectName: "record-speaker-only-here"
            Layout.fillWidth: true
            visible: root.prompt.hasLinesOutsidePassage
            text: root.prompt.onlyHereText
            Accessible.name: text
            checked: root.prompt.onlyHere
            onToggled: root.prompt.onlyHere = onlyHere.checked
        }
        Label {
            id: scope
            objectName: "record-speaker-scope"
            Layout.fillWidth: true
            text: root.prompt.scopeText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: root.font.pointSize * 0.9
            color: scope.palette.placeholderText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "record-speaker-cancel"
                text: root.prompt.cancelText
                onClicked: root.prompt.cancel()
            }
            AccentButton {
                objectName: "record-speaker-ok"
                text: root.prompt.okText
                enabled: root.prompt.canApply
                onClicked: root.prompt.submit()
            }
        }
    }
}
