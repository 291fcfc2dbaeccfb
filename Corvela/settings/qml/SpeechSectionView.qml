pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Settings
import Pelnor.Controls

// The "Speech recognition" section: the on-device recognizer of the current language, and
// the precise recognizer's model size, download and removal.
SettingsGroupView {
    id: root

    required property Engine engine
    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr cancelText: Tr { source: "取消 / Cancel" }
    readonly property SpeechSection section: SpeechSection {
        engine: root.engine
    }

    title: root.section.title

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.recognizerTitle
            textFormat: Text.PlainText
        }
        Label {
            id: recognizer
            objectName: "speech-recognizer"
            text: root.section.recognizerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
            color: recognizer.palette.placeholderText
            Layout.fillWidth: true
        }
    }

    Label {
        id: preciseExplanation
        visible: root.section.preciseAllowed
        text: root.section.preciseExplanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: preciseExplanation.palette.placeholderText
        Layout.fillWidth: true
    }
    RowLayout {
        visible: root.section.preciseAllowed
        spacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.sizeLabel
            textFormat: Text.PlainText
        }
        FramedComboBox {
            id: sizePicker
            objectName: "speech-model-size"
            model: root.section.sizes
            textRole: "title"
            valueRole: "value"
            currentIndex: root.section.sizeIndex
            Accessible.name: root.section.sizeLabel
            Layout.fillWidth: true
            onActivated: root.section.modelSize = sizePicker.currentValue

            delegate: ChoiceDelegate {
                objectName: "speech-model-size-" + value
                picker: sizePicker
            }
        }
    }
    RowLayout {
        visible: root.section.preciseAllowed
        spacing: 10
        Layout.fillWidth: true

        FramedProgressBar {
            objectName: "speech-model-progress"
            visible: root.section.sizeState === "downloading"
            value: root.section.progress
            Layout.fillWidth: true
            Layout.maximumWidth: 240
        }
        Label {
            objectName: "speech-model-percent"
            visible: root.section.sizeState === "downloading"
            text: root.section.percentText
            font.features: { "tnum": 1 }
        }
        PushButton {
            objectName: "speech-model-cancel"
            visible: root.section.sizeState === "downloading"
            text: root.cancelText.text
            Accessible.name: "speech-model-cancel"
            onClicked: root.section.cancelDownload()
        }
        Label {
            id: sizeText
            objectName: "speech-model-text"
            visible: root.section.sizeState !== "downloading"
            text: root.section.sizeState === "installed" ? root.section.installedText
                                                          : root.section.missingText
            textFormat: Text.PlainText
            color: sizeText.palette.placeholderText
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "speech-model-remove"
            visible: root.section.sizeState === "installed"
            text: root.section.removeTitle
            onClicked: root.section.remove(root.section.modelSize)
        }
        PushButton {
            objectName: "speech-model-download"
            visible: root.section.sizeState === "missing"
            enabled: root.section.canDownload
            text: root.section.downloadTitle
            onClicked: root.section.download()
        }
    }
    RowLayout {
        visible: root.section.preciseAllowed && root.section.lastError !== ""
        spacing: 8
        Layout.fillWidth: true

        StatusIcon {
            tone: "error"
            Layout.alignment: Qt.AlignTop
        }
        Label {
            objectName: "speech-model-error"
            text: root.section.lastError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            Layout.fillWidth: true
        }
    }
    Label {
        id: wholeUtterance
        visible: root.section.preciseAllowed
        text: root.section.wholeUtterance
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: wholeUtterance.palette.placeholderText
        Layout.fillWidth: true
    }

    Label {
        id: tooSlow
        visible: !root.section.preciseAllowed
        text: root.section.tooSlow
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: tooSlow.palette.placeholderText
        Layout.fillWidth: true
    }
    Repeater {
        model: root.section.preciseAllowed ? [] : root.section.installedSizes

        delegate: RowLayout {
            id: downloaded
            required property string modelData

            spacing: 10
            Layout.fillWidth: true

            Label {
                id: downloadedText
                text: root.section.downloadedText(downloaded.modelData)
                textFormat: Text.PlainText
                color: downloadedText.palette.placeholderText
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "speech-model-remove-" + downloaded.modelData
                text: root.section.removeTitle
                onClicked: root.section.remove(downloaded.modelData)
            }
        }
    }
}
