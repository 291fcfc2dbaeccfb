pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Settings
import Pelnor.Controls

// The AI setup sheet: the service, its key, endpoint and model; the three steps of Test & save
// with their error and status; and the button that runs them. Closes by itself 1.2 s after a
// save, and whenever the user closes it (a flow under way goes on).
Window {
    id: root

    required property Engine engine

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property AiSetupView setup: AiSetupView {
        engine: root.engine
        onDismissed: root.close()
    }
    readonly property Tr titleText: Tr { source: "AI 服务 / AI service" }
    readonly property Tr closeText: Tr { source: "关闭 / Close" }
    readonly property Tr connectText: Tr { source: "连接你的 AI 服务 / Connect your AI service" }
    readonly property Tr footerText: Tr {
        source: "Key 存在本设备的密钥环里，不写进设置文件，也不经同步文件夹传到别处。笔记、问答和 AI 翻译会用这个服务；识别和本机翻译仍在设备上完成。 / The key is kept in this computer's keyring, never in the settings file, and the sync folder does not carry it. Notes, Q&A and AI translation use this service; recognition and on-device translation stay on this computer."
    }
    readonly property Tr providerText: Tr { source: "服务商 / Provider" }
    readonly property Tr endpointText: Tr { source: "端点 / Endpoint" }
    readonly property Tr modelText: Tr { source: "模型 / Model" }
    readonly property Tr pickModelText: Tr { source: "选择模型 / Pick a model" }
    readonly property Tr fetchText: Tr { source: "获取列表 / Fetch" }
    readonly property Tr progressText: Tr { source: "进度 / Progress" }
    readonly property list<Tr> stepTexts: [
        Tr { source: "连接端点，读取模型列表 / Reach the endpoint, list its models" },
        Tr { source: "用所选模型发送一条测试请求 / Send one test request with the model" },
        Tr { source: "保存并启用 / Save and switch the app to it" }
    ]

    title: root.titleText.text
    width: 520
    height: 560
    minimumWidth: 520
    minimumHeight: 560
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: root.palette.window
    onVisibleChanged: {
        if (root.visible) {
            root.setup.load();
        }
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: root.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true

            PushButton {
                objectName: "ai-setup-close"
                text: root.closeText.text
                onClicked: root.close()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.titleText.text
                font.bold: true
            }
            // Balances the Close button so the title sits in the middle.
            Item {
                Layout.preferredWidth: 60
            }
        }

        GroupBox {
            Layout.fillWidth: true
            title: root.connectText.text

            GridLayout {
                anchors.fill: parent
                columns: 2
                columnSpacing: 10
                rowSpacing: 8

                Label {
                    text: root.providerText.text
                }
                ProviderPicker {
                    Layout.fillWidth: true
                    providers: root.setup.providers
                    providerId: root.setup.providerId
                    onPicked: id => root.setup.providerId = id
                }

                Label {
                    visible: root.setup.showsKey
                    text: "API Key"
                }
                ApiKeyField {
                    objectName: "ai-setup-key"
                    Layout.fillWidth: true
                    visible: root.setup.showsKey
                    engine: root.engine
                    title: root.setup.keyTitle
                    text: root.setup.apiKey
                    onTextChanged: root.setup.apiKey = text
                }

                Label {
                    text: root.endpointText.text
                }
                FramedTextField {
                    objectName: "ai-setup-endpoint"
                    Layout.fillWidth: true
                    text: root.setup.baseUrl
                    placeholderText: root.setup.endpointPlaceholder
                    Accessible.name: root.endpointText.text
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                    onTextEdited: root.setup.baseUrl = text
                }

                Label {
                    text: root.modelText.text
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    FramedTextField {
                        id: modelField
                        objectName: "ai-setup-model"
                        Layout.fillWidth: true
                        text: root.setup.model
                        placeholderText: root.setup.modelPlaceholder
                        Accessible.name: root.modelText.text
                        inputMethodHints: Qt.ImhNoPredictiveText
                        onTextEdited: root.setup.model = text
                    }
                    ToolButton {
                        objectName: "ai-setup-models"
                        visible: root.setup.models.length > 0
                        Layout.preferredWidth: 24
                        display: AbstractButton.IconOnly
                        text: root.pickModelText.text
                        icon.source: "../icons/chevron-down.svg"
                        icon.color: root.palette.buttonText
                        Accessible.name: root.pickModelText.text
                        onClicked: modelMenu.popup()

                        FramedMenu {
                            id: modelMenu

                            Instantiator {
                                model: root.setup.models
                                onObjectAdded: (index, object) => modelMenu.insertItem(index, object as MenuItem)
                                onObjectRemoved: (index, object) => modelMenu.removeItem(object as MenuItem)

                                delegate: MenuItem {
                                    id: modelItem
                                    required property string modelData
                                    objectName: "ai-setup-model-" + modelItem.modelData
                                    text: modelItem.modelData
                                    onTriggered: root.setup.model = modelItem.modelData
                                }
                            }
                        }
                    }
                    PushButton {
                        objectName: "ai-setup-fetch"
                        enabled: root.setup.canFetch
                        text: root.setup.fetching ? "" : root.fetchText.text
                        Accessible.name: root.fetchText.text

                        Spinner {
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            visible: root.setup.fetching
                            running: visible
                        }
                        onClicked: root.setup.fetch()
                    }
                }

                Label {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    visible: root.setup.note !== ""
                    text: root.setup.note
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
                Label {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    text: root.footerText.text
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
            }
        }

        GroupBox {
            Layout.fillWidth: true
            title: root.progressText.text

            ColumnLayout {
                anchors.fill: parent
                spacing: 8

                Repeater {
                    model: 3

                    delegate: RowLayout {
                        id: stepRow

                        required property int index
                        readonly property bool running: root.setup.step === stepRow.index + 1
                        readonly property bool done: root.setup.stepsDone[stepRow.index] ?? false

                        objectName: "ai-setup-step-" + (stepRow.index + 1)
                        spacing: 10
                        Accessible.role: Accessible.ListItem
                        Accessible.name: root.stepTexts[stepRow.index].text

                        Item {
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20

                            Spinner {
                                anchors.fill: parent
                                visible: stepRow.running
                                running: visible
                            }
                            IconImage {
                                anchors.centerIn: parent
                                visible: !stepRow.running
                                source: stepRow.done ? "../icons/step-done.svg" : "../icons/step-open.svg"
                                // The done mark keeps its green; the open ring is a symbol.
                                color: stepRow.done ? "transparent" : root.palette.placeholderText
                                sourceSize: Qt.size(16, 16)
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: root.stepTexts[stepRow.index].text
                            color: stepRow.done || stepRow.running ? root.palette.windowText
                                                                   : root.palette.placeholderText
                        }
                    }
                }

                // The outcome's mark and text stand on the steps' columns.
                RowLayout {
                    objectName: "ai-setup-error"
                    visible: root.setup.error !== ""
                    spacing: 10
                    Layout.fillWidth: true

                    Item {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        Layout.alignment: Qt.AlignTop

                        Image {
                            anchors.centerIn: parent
                            source: "../icons/error.svg"
                            sourceSize: Qt.size(16, 16)
                        }
                    }
                    Label {
                        objectName: "ai-setup-error-text"
                        Layout.fillWidth: true
                        text: root.setup.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
                RowLayout {
                    objectName: "ai-setup-status"
                    visible: root.setup.statusKind !== ""
                    spacing: 10

                    Item {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20

                        Image {
                            anchors.centerIn: parent
                            source: "../icons/step-done.svg"
                            sourceSize: Qt.size(16, 16)
                        }
                    }
                    Label {
                        objectName: "ai-setup-status-text"
                        text: root.setup.status
                    }
                }
            }
        }

        AccentButton {
            objectName: "ai-setup-save"
            Layout.fillWidth: true
            enabled: !root.setup.busy
            // "&" would mark a shortcut letter.
            text: root.setup.actionText.replace("&", "&&")
            Accessible.name: root.setup.actionText
            onClicked: root.setup.testAndSave()

            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                x: 10
                width: 18
                height: 18
                visible: root.setup.busy
                running: visible
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
