pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Controls
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Settings

// The "Speaker identification" section: the switch and the speaker model's row, whose
// download, upgrade and removal go through the program's model store.
SettingsGroupView {
    id: root

    required property Engine engine
    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr cancelText: Tr { source: "取消 / Cancel" }
    readonly property SpeakerSection section: SpeakerSection {
        engine: root.engine
    }

    title: root.section.title

    WrappingSwitch {
        objectName: "settings-speaker-id"
        text: root.section.toggleLabel
        checked: root.section.speakerId
        enabled: root.section.toggleEnabled
        Accessible.name: root.section.toggleLabel
        Layout.fillWidth: true
        onToggled: root.section.speakerId = checked
    }
    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        FramedProgressBar {
            objectName: "speaker-model-progress"
            visible: root.section.modelState === "downloading"
            value: root.section.progress
            Accessible.name: "speaker-model-progress"
            Layout.fillWidth: true
            Layout.maximumWidth: 240
        }
        Label {
            objectName: "speaker-model-percent"
            visible: root.section.modelState === "downloading"
            text: root.section.percentText
            font.features: { "tnum": 1 }
        }
        PushButton {
            objectName: "speaker-model-cancel"
            visible: root.section.modelState === "downloading"
            text: root.cancelText.text
            Accessible.name: "speaker-model-cancel"
            onClicked: root.section.cancelDownload()
        }
        Label {
            id: modelText
            objectName: "speaker-model-text"
            visible: root.section.modelState !== "downloading"
            text: root.section.modelText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: modelText.palette.placeholderText
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "speaker-model-upgrade"
            visible: root.section.modelState === "upgrade"
            enabled: root.section.canDownload
            text: root.section.downloadTitle
            Accessible.name: "speaker-model-upgrade"
            onClicked: root.section.upgrade()
        }
        PushButton {
            objectName: "speaker-model-remove"
            visible: root.section.modelState === "installed"
            text: root.section.removeTitle
            onClicked: root.section.remove()
        }
        PushButton {
            objectName: "speaker-model-download"
            visible: root.section.modelState === "missing"
            enabled: root.section.canDownload
            text: root.section.downloadTitle
            onClicked: root.section.download()
        }
    }
    Label {
        id: explanation
        text: root.section.explanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: explanation.palette.placeholderText
        Layout.fillWidth: true
    }
}
