pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Captions
import Pelnor.Speakers
import Pelnor.Controls

// What a rename alert shows over the tag or line it fills: the naming popover above it, the
// question whether two speakers with one name are one person, and the offer to remember a
// new name's voice. Each is a window of its own, so that it is not cut to the overlay's
// small window.
Item {
    id: view

    required property RenameAlert alert

    function sync() {
        if (view.alert.renaming) {
            popover.open();
        } else {
            popover.close();
        }
        if (view.alert.asking) {
            question.open();
        } else {
            question.close();
        }
        if (view.alert.offering) {
            voiceOffer.open();
        } else {
            voiceOffer.close();
        }
    }

    Component.onCompleted: view.sync()

    Connections {
        target: view.alert
        function onRenamingChanged() {
            view.sync();
        }
        function onMergeIntoChanged() {
            view.sync();
        }
        function onOfferVoiceChanged() {
            view.sync();
        }
    }

    Popup {
        id: popover
        objectName: "speaker-name-popover"
        popupType: Popup.Window
        // 340 wide in all: the wrapping footnote must not widen it.
        contentWidth: 308
        padding: 16
        x: (view.width - width) / 2
        y: -height - 6
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: view.alert.renaming = false
        onOpened: field.forceActiveFocus()

        contentItem: ColumnLayout {
            spacing: 12

            Label {
                text: view.alert.titleText
                textFormat: Text.PlainText
                font.bold: true
                font.pointSize: popover.font.pointSize * 1.15
            }
            FramedTextField {
                id: field
                objectName: "speaker-name-field"
                Layout.fillWidth: true
                placeholderText: view.alert.placeholderText
                Accessible.name: "speaker-name-field"
                Accessible.description: view.alert.placeholderText
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: view.alert.newName
                onTextEdited: view.alert.newName = text
                onAccepted: view.alert.submit()
                Keys.onDownPressed: (event) => event.accepted = view.alert.offers.step(1, field.preeditText.length > 0)
                Keys.onUpPressed: (event) => event.accepted = view.alert.offers.step(-1, field.preeditText.length > 0)
            }
            NameOffers {
                Layout.fillWidth: true
                visible: view.alert.offers.offers.length > 0
                row: view.alert.offers
            }
            FramedCheckBox {
                id: onlyThisLine
                objectName: "speaker-only-this-line"
                Layout.fillWidth: true
                visible: view.alert.line > 0
                text: view.alert.onlyThisLineText
                Accessible.name: "speaker-only-this-line"
                Accessible.description: text
                checked: view.alert.onlyThisLine
                onToggled: view.alert.onlyThisLine = onlyThisLine.checked
            }
            Label {
                id: explanation
                objectName: "speaker-name-explanation"
                Layout.fillWidth: true
                text: view.alert.explanationText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: popover.font.pointSize * 0.9
                color: explanation.palette.placeholderText
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }
                PushButton {
                    objectName: "speaker-name-cancel"
                    text: view.alert.cancelText
                    Accessible.name: "speaker-name-cancel"
                    onClicked: view.alert.renaming = false
                }
                AccentButton {
                    objectName: "speaker-name-ok"
                    text: view.alert.okText
                    Accessible.name: "speaker-name-ok"
                    onClicked: view.alert.submit()
                }
            }
        }
    }

    Dialog {
        id: question
        objectName: "speaker-same-name"
        popupType: Popup.Window
        modal: true
        contentWidth: 396
        padding: 12
        // Drawn in the dialog, as a window of its own may show no title bar.
        header: Label {
            objectName: "speaker-same-name-title"
            text: view.alert.questionTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.bold: true
            padding: 12
            bottomPadding: 0
        }
        x: (view.width - width) / 2
        y: view.height + 6
        closePolicy: Popup.CloseOnEscape
        onClosed: {
            if (view.alert.asking) {
                view.alert.cancelQuestion();
            }
        }

        contentItem: Label {
            text: view.alert.questionMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: ColumnLayout {
            spacing: 6

            PushButton {
                objectName: "speaker-sort-apart"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                text: view.alert.sortApartText
                Accessible.name: "speaker-sort-apart"
                onClicked: view.alert.sortApart()
            }
            PushButton {
                objectName: "speaker-merge-all"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                text: view.alert.mergeAllText
                Accessible.name: "speaker-merge-all"
                onClicked: view.alert.mergeAll()
            }
            PushButton {
                objectName: "speaker-merge-cancel"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: view.alert.cancelText
                Accessible.name: "speaker-merge-cancel"
                onClicked: view.alert.cancelQuestion()
            }
        }
    }

    Dialog {
        id: voiceOffer
        objectName: "speaker-voice-offer"
        popupType: Popup.Window
        modal: true
        contentWidth: 396
        padding: 12
        // Drawn in the dialog, as a window of its own may show no title bar.
        header: Label {
            objectName: "speaker-voice-offer-title"
            text: view.alert.voiceTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.bold: true
            padding: 12
            bottomPadding: 0
        }
        x: (view.width - width) / 2
        y: view.height + 6
        closePolicy: Popup.CloseOnEscape
        onClosed: {
            if (view.alert.offering) {
                view.alert.notNow();
            }
        }

        contentItem: Label {
            text: view.alert.voiceMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            AccentButton {
                objectName: "speaker-voice-remember"
                Layout.bottomMargin: 12
                text: view.alert.rememberText
                Accessible.name: "speaker-voice-remember"
                onClicked: view.alert.remember()
            }
            PushButton {
                objectName: "speaker-voice-not-now"
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: view.alert.notNowText
                Accessible.name: "speaker-voice-not-now"
                onClicked: view.alert.notNow()
            }
        }
    }
}
