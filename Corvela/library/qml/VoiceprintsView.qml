pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Library
import Pelnor.Controls

// The voices the program remembers for every project: the offer to remember a named speaker,
// the voiceprint model, the count with "Forget all…", one row per voice with its rename and
// forget actions, and what remembering a voice means.
Item {
    id: root

    required property Engine engine

    readonly property VoiceprintsPage page: VoiceprintsPage {
        engine: root.engine
    }

    function tr(pair: string): string {
        return root.page.text(pair, root.engine.uiLang)
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 10

            Label {
                Layout.margins: 16
                Layout.bottomMargin: 0
                text: root.tr("声纹 / Voiceprints")
                font.pixelSize: 20
                font.bold: true
            }

            FramedSwitch {
                objectName: "voiceprints-offer"
                Layout.leftMargin: 12
                Layout.rightMargin: 16
                Layout.fillWidth: true
                text: root.tr("给说话人起名时，提议记住这个声音 / Offer to remember a speaker's voice when you name them")
                checked: root.page.offerVoices
                onToggled: root.page.offerVoices = checked
            }

            RowLayout {
                objectName: "voiceprints-model"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.fillWidth: true
                spacing: 8

                Label {
                    visible: root.page.modelState === "installed"
                    text: root.tr("声纹模型已下载 / voiceprint model installed")
                    color: root.palette.placeholderText
                }
                FramedProgressBar {
                    visible: root.page.modelState === "downloading"
                    Layout.preferredWidth: 240
                    value: root.page.progress
                }
                Label {
                    visible: root.page.modelState === "downloading"
                    text: root.page.percentText
                    font.features: { "tnum": 1 }
                }
                Label {
                    visible: root.page.modelState === "missing"
                    Layout.fillWidth: true
                    text: root.page.missingText
                    wrapMode: Text.Wrap
                    color: root.palette.placeholderText
                }
                Item {
                    visible: root.page.modelState !== "missing"
                    Layout.fillWidth: true
                }
                PushButton {
                    objectName: "voiceprints-model-remove"
                    visible: root.page.modelState === "installed"
                    text: root.tr("删除 / Remove")
                    onClicked: root.page.removeModel()
                }
                PushButton {
                    objectName: "voiceprints-model-download"
                    visible: root.page.modelState === "missing"
                    enabled: root.page.canDownload
                    text: root.tr("下载 / Download")
                    onClicked: root.page.downloadModel()
                }
            }

            RowLayout {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.fillWidth: true

                Label {
                    objectName: "voiceprints-count"
                    Layout.fillWidth: true
                    text: root.page.countText
                    color: root.palette.placeholderText
                }
                DestructiveButton {
                    objectName: "voiceprints-forget-all"
                    enabled: root.page.canForgetAll
                    text: root.tr("全部忘掉… / Forget all…")
                    onClicked: root.page.beginForgetAll()
                }
            }

            Repeater {
                model: root.page.voices
                delegate: ItemDelegate {
                    id: voice
                    required property int index
                    required property string name
                    required property string details
                    required property string menuLabel
                    required property string rowName

                    objectName: voice.rowName
                    Layout.fillWidth: true
                    leftPadding: 16
                    rightPadding: 12
                    Accessible.role: Accessible.ListItem
                    Accessible.name: voice.name

                    contentItem: RowLayout {
                        spacing: 10

                        IconImage {
                            name: Symbols.icon("person.wave.2")
                            sourceSize: Qt.size(16, 16)
                            color: root.palette.placeholderText
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                Layout.fillWidth: true
                                text: voice.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: voice.rowName + "-details"
                                Layout.fillWidth: true
                                text: voice.details
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: root.palette.placeholderText
                            }
                        }
                        ToolButton {
                            objectName: voice.rowName + "-menu"
                            implicitWidth: 24
                            text: "⋯"
                            Accessible.name: voice.menuLabel
                            onClicked: actions.popup()
                        }
                    }

                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: actions.popup()
                    }

                    FramedMenu {
                        id: actions

                        MenuItem {
                            objectName: "voice-rename-" + voice.name
                            text: root.tr("重命名… / Rename…")
                            onTriggered: root.page.beginRename(voice.index)
                        }
                        MenuItem {
                            objectName: "voice-forget-" + voice.name
                            text: root.tr("忘掉这个声音 / Forget this voice")
                            onTriggered: root.page.forget(voice.index)
                        }
                    }
                }
            }

            Label {
                Layout.margins: 16
                Layout.fillWidth: true
                text: root.tr("一个人的声音只在你点「记住」之后才登记，存在知识库里，所有项目通用（开启同步文件夹时随记录同步到你的其他电脑）。之后每场保存的会议都会给已记住的人再补一段声音（每人最多 6 段），所以越用越准。再听到这个声音时，很确定就直接标上名字，不够确定就在标签上显示“S2 · 王总?”由你确认。 / A person's voice is remembered only after you tap Remember. It is stored in the knowledge base and used in every project (synced to your other computers when the sync folder is on). From then on every saved session adds a take for the people already remembered (up to 6 each), so recognition improves with use. When the voice is heard again, a sure match is named right away and a less sure one shows \"S2 · Name?\" on the tag for you to confirm.")
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
        }
    }

    WindowDialog {
        id: forgetAll
        objectName: "voiceprints-forget-all-dialog"
        width: 420
        readonly property bool wanted: root.page.confirmForgetAll
        onWantedChanged: forgetAll.wanted ? forgetAll.open() : forgetAll.close()
        title: root.tr("忘掉全部声纹？所有项目都不再认得这些声音。 / Forget every voiceprint? No project will recognize these voices any more.")
        onAccepted: root.page.forgetAll()
        onRejected: root.page.cancelForgetAll()
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "voiceprints-forget-all-confirm"
                text: root.tr("忘掉 / Forget")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            PushButton {
                objectName: "voiceprints-forget-all-cancel"
                text: root.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    WindowDialog {
        id: rename
        objectName: "voice-rename-dialog"
        width: 360
        readonly property bool wanted: root.page.renamingVoice !== ""
        onWantedChanged: rename.wanted ? rename.open() : rename.close()
        title: root.tr("重命名这个声音 / Rename this voice")
        onAccepted: root.page.commitRename()
        onRejected: root.page.cancelRename()
        onOpened: renameField.forceActiveFocus()

        FramedTextField {
            id: renameField
            objectName: "voice-rename-field"
            width: rename.availableWidth
            placeholderText: root.tr("名字 / Name")
            Accessible.name: "voice-rename-field"
            text: root.page.renameVoiceText
            onTextEdited: root.page.renameVoiceText = renameField.text
            onAccepted: rename.accept()
        }
        footer: DialogButtonBox {
            AccentButton {
                objectName: "voice-rename-ok"
                text: root.tr("重命名 / Rename")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            PushButton {
                objectName: "voice-rename-cancel"
                text: root.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
