pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Settings
import Pelnor.Controls

// The AI section: the provider, its endpoint, key and model, the key test with its status
// and the consent it gave, the on-device fallback and the controller's AI status.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property AiSection section: AiSection {
        engine: root.engine
    }

    title: root.section.title

    // The provider and its fields on one label column.
    GridLayout {
        columns: 2
        columnSpacing: 10
        rowSpacing: 8
        Layout.fillWidth: true

        Label {
            text: root.section.providerLabel
            textFormat: Text.PlainText
        }
        ProviderPicker {
            providers: root.section.providers
            providerId: root.section.providerId
            Accessible.name: "ai-provider"
            Layout.fillWidth: true
            onPicked: picked => root.section.providerId = picked
        }
        Label {
            visible: !root.section.onDevice
            text: root.section.endpointLabel
            textFormat: Text.PlainText
        }
        FramedTextField {
            objectName: "ai-endpoint"
            visible: !root.section.onDevice
            text: root.section.baseUrl
            placeholderText: root.section.endpointPlaceholder
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
            Accessible.name: root.section.endpointLabel
            Layout.fillWidth: true
            onTextEdited: root.section.baseUrl = text
            onAccepted: root.section.startKeyTest()
        }
        Label {
            visible: !root.section.onDevice && root.section.showsKey
            text: root.section.keyTitle
            textFormat: Text.PlainText
        }
        ApiKeyField {
            objectName: "ai-key"
            visible: !root.section.onDevice && root.section.showsKey
            engine: root.engine
            title: root.section.keyTitle
            text: root.section.apiKey
            Layout.fillWidth: true
            onTextChanged: root.section.apiKey = text
            onSubmitted: root.section.startKeyTest()
        }
        Label {
            visible: !root.section.onDevice
            text: root.section.modelLabel
            textFormat: Text.PlainText
        }
        RowLayout {
            visible: !root.section.onDevice
            spacing: 6
            Layout.fillWidth: true

            FramedTextField {
                objectName: "ai-model"
                text: root.section.model
                placeholderText: root.section.modelPlaceholder
                inputMethodHints: Qt.ImhNoPredictiveText
                Accessible.name: root.section.modelLabel
                Layout.fillWidth: true
                onTextEdited: root.section.model = text
                onAccepted: root.section.startKeyTest()
            }
            ToolButton {
                objectName: "ai-models"
                visible: root.section.models.length > 0
                display: AbstractButton.IconOnly
                text: root.section.expandText
                icon.source: "../icons/chevron-down.svg"
                icon.color: root.palette.buttonText
                Accessible.name: root.section.expandText
                Layout.preferredWidth: 24
                onClicked: modelMenu.popup()

                FramedMenu {
                    id: modelMenu

                    Instantiator {
                        model: root.section.models
                        onObjectAdded: (index, object) => modelMenu.insertItem(index, object as MenuItem)
                        onObjectRemoved: (index, object) => modelMenu.removeItem(object as MenuItem)

                        delegate: MenuItem {
                            id: modelItem
                            required property string modelData
                            objectName: "ai-model-" + modelItem.modelData
                            text: modelItem.modelData
                            onTriggered: root.section.chooseModel(modelItem.modelData)
                        }
                    }
                }
            }
            PushButton {
                id: fetch
                objectName: "ai-fetch"
                enabled: !root.section.fetching
                text: root.section.fetching ? "" : root.section.fetchTitle
                Accessible.name: root.section.fetchTitle
                ToolTip.visible: fetch.hovered
                ToolTip.text: root.section.fetchHelp
                onClicked: root.section.fetchModels()

                Spinner {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    visible: root.section.fetching
                    running: visible
                }
            }
        }
    }
    Label {
        id: modelCaption
        objectName: "ai-model-caption"
        visible: !root.section.onDevice && root.section.modelCaption !== ""
        text: root.section.modelCaption
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: root.section.modelCaptionWarns ? modelCaption.palette.windowText
                                              : modelCaption.palette.placeholderText
        Layout.fillWidth: true
    }
    Label {
        id: note
        visible: !root.section.onDevice && root.section.note !== ""
        text: root.section.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: note.palette.placeholderText
        Layout.fillWidth: true
    }
    RowLayout {
        visible: !root.section.onDevice
        spacing: 10
        Layout.fillWidth: true

        PushButton {
            objectName: "ai-test"
            enabled: !root.section.testing
            text: root.section.testing ? "" : root.section.testTitle
            Accessible.name: "ai-test"
            Layout.preferredWidth: 60

            Spinner {
                anchors.centerIn: parent
                width: 18
                height: 18
                visible: root.section.testing
                running: visible
            }
            onClicked: root.section.startKeyTest()
        }
        StatusIcon {
            tone: root.section.statusTone
        }
        Label {
            objectName: "ai-status"
            text: root.section.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            Layout.fillWidth: true
        }
    }
    RowLayout {
        visible: root.section.consentShown
        spacing: 10
        Layout.fillWidth: true

        Label {
            id: consent
            objectName: "ai-consent"
            text: root.section.consentText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: consent.palette.placeholderText
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "ai-consent-withdraw"
            text: root.section.withdrawTitle
            Accessible.name: "ai-consent-withdraw"
            onClicked: root.section.withdrawConsent()
        }
    }
    Label {
        id: explanation
        visible: !root.section.onDevice
        text: root.section.explanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: explanation.palette.placeholderText
        Layout.fillWidth: true
    }
    WrappingSwitch {
        objectName: "ai-fallback"
        visible: root.section.fallbackShown
        text: root.section.fallbackLabel
        checked: root.section.fmFallback
        Accessible.name: root.section.fallbackLabel
        Layout.fillWidth: true
        onToggled: root.section.fmFallback = checked
    }
    RowLayout {
        visible: root.section.onDeviceShown
        spacing: 8
        Layout.fillWidth: true

        StatusIcon {
            tone: root.section.onDeviceOk ? "ok" : "warning"
        }
        Label {
            objectName: "ai-on-device"
            text: root.section.onDeviceText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ToolButton {
            id: recheck
            objectName: "ai-on-device-recheck"
            display: AbstractButton.IconOnly
            text: root.section.recheckHelp
            icon.source: "../icons/refresh.svg"
            icon.color: recheck.palette.buttonText
            Accessible.name: root.section.recheckHelp
            ToolTip.visible: recheck.hovered
            ToolTip.text: root.section.recheckHelp
            onClicked: root.section.recheckOnDeviceModel()
        }
    }
    Label {
        id: now
        objectName: "ai-now"
        text: root.section.nowText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: now.palette.placeholderText
        Layout.fillWidth: true
    }
}
