pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Settings
import Pelnor.Controls

// The "Audio input" section: what is recorded and from which microphone.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property AudioInputSection section: AudioInputSection {
        engine: root.engine
    }

    title: root.section.title

    GridLayout {
        columns: 2
        columnSpacing: 10
        rowSpacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.sourceLabel
            textFormat: Text.PlainText
        }
        FramedComboBox {
            id: sourcePicker
            objectName: "settings-audio-source"
            model: root.section.sources
            textRole: "title"
            valueRole: "value"
            currentIndex: root.section.sourceIndex
            Accessible.name: root.section.sourceLabel
            Layout.fillWidth: true
            onActivated: root.section.source = sourcePicker.currentValue

            delegate: ChoiceDelegate {
                objectName: "settings-audio-source-" + value
                picker: sourcePicker
            }
        }
        Label {
            text: root.section.microphoneLabel
            textFormat: Text.PlainText
        }
        FramedComboBox {
            id: devicePicker
            objectName: "settings-audio-device"
            enabled: root.section.microphoneEnabled
            model: root.section.devices
            textRole: "title"
            valueRole: "value"
            currentIndex: root.section.deviceIndex
            Accessible.name: root.section.microphoneLabel
            Layout.fillWidth: true
            onActivated: root.section.device = devicePicker.currentValue

            delegate: ChoiceDelegate {
                objectName: "settings-audio-device-" + index
                picker: devicePicker
            }
        }
    }
    PushButton {
        objectName: "settings-audio-refresh"
        text: root.section.refreshTitle
        onClicked: root.section.refreshDevices()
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
