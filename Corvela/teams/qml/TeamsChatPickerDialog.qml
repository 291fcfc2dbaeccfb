pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Teams
import Pelnor.Controls

// The sheet a project's ask page opens to reply to a Teams chat: the chats with their search
// and further pages, or the prompt to connect; a picked chat's preview with its draft button.
// A drafted prompt comes out through `drafted`, once, and the sheet closes; Cancel closes it
// without one. Make a new one for each opening.
Window {
    id: root

    required property Engine engine
    required property string project
    signal drafted(string prompt)

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property TeamsChatPicker picker: TeamsChatPicker {
        engine: root.engine
        project: root.project
        onDrafted: prompt => root.drafted(prompt)
        onDismissed: root.close()
        onPreviewChanged: root.showPreview()
    }
    property TeamsChatPreviewPage previewPage: null
    readonly property Tr titleText: Tr { source: "Teams 对话 / Teams chats" }
    readonly property Tr cancelText: Tr { source: "取消 / Cancel" }
    readonly property Tr connectText: Tr {
        source: "连接 Teams 后，可以选一段对话，让柯维拉根据这个项目的会议记录起草回复。只读取，不会往 Teams 里写任何东西。 / Connect Teams to pick a conversation and have a reply drafted from this project's records. It only reads, and nothing is written to Teams."
    }
    readonly property Tr signInText: Tr { source: "登录 Microsoft / Sign in to Microsoft" }
    readonly property Tr setupText: Tr { source: "连接 Teams… / Connect Teams…" }
    readonly property Tr failureTitle: Tr { source: "读取 Teams 对话失败 / Could not read the Teams chats" }
    readonly property Tr moreText: Tr { source: "加载更多对话 / Load more chats" }
    readonly property Tr searchText: Tr { source: "搜索对话 / Search chats" }
    readonly property Tr backText: Tr { source: "Teams 对话 / Teams chats" }

    // The preview page follows the picker's preview: made for a picked chat with it as its
    // own, and gone before the preview is.
    function showPreview() {
        if (root.previewPage) {
            root.previewPage.destroy();
            root.previewPage = null;
        }
        if (root.picker.preview) {
            root.previewPage = previewComponent.createObject(previewHolder, {
                preview: root.picker.preview
            }) as TeamsChatPreviewPage;
        }
    }

    objectName: "teams-chat-picker"
    title: root.picker.preview ? root.picker.preview.title : root.titleText.text
    width: 560
    height: 600
    minimumWidth: 520
    minimumHeight: 560
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: root.palette.window

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: root.close()
    }

    Component {
        id: previewComponent

        TeamsChatPreviewPage {
            anchors.fill: parent
            engine: root.engine
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The title stands over the window's middle, whichever buttons are on its left; it
        // keeps clear of them on both sides.
        Item {
            id: header
            readonly property real side: (backButton.visible ? backButton.x + backButton.width
                                                             : cancelButton.width) + 8

            Layout.fillWidth: true
            Layout.margins: 10
            implicitHeight: headerButtons.implicitHeight

            RowLayout {
                id: headerButtons
                anchors.fill: parent

                PushButton {
                    id: cancelButton
                    objectName: "teams-picker-cancel"
                    text: root.cancelText.text
                    onClicked: root.close()
                }
                PushButton {
                    id: backButton
                    objectName: "teams-picker-back"
                    visible: root.picker.preview !== null
                    flat: true
                    text: "‹ " + root.backText.text
                    onClicked: root.picker.back()
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            Label {
                objectName: "teams-picker-title"
                anchors.centerIn: parent
                width: Math.max(0, header.width - 2 * header.side)
                text: root.title
                textFormat: Text.PlainText
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
        }

        // The list page, kept as it was while a preview shows.
        Item {
            visible: root.picker.preview === null
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "teams-connect-prompt"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: root.picker.page === "connect"
                spacing: 14

                Image {
                    source: "../icons/chats.svg"
                    sourceSize: Qt.size(40, 40)
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: root.connectText.text
                    color: root.palette.placeholderText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                AccentButton {
                    objectName: "teams-connect"
                    visible: root.picker.hasRegistration
                    enabled: !root.picker.busy
                    text: root.signInText.text
                    Accessible.name: "teams-connect"
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: root.picker.signIn()
                }
                AccentButton {
                    objectName: "teams-setup"
                    visible: !root.picker.hasRegistration
                    text: root.setupText.text
                    Accessible.name: "teams-setup"
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: {
                        root.picker.openSetup();
                        wizard.begin();
                    }
                }
                Spinner {
                    objectName: "teams-picker-busy"
                    visible: root.picker.busy
                    running: root.picker.busy
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    Layout.alignment: Qt.AlignHCenter
                }
                RowLayout {
                    visible: root.picker.lastError !== ""
                    spacing: 6
                    Layout.fillWidth: true

                    Image {
                        source: "../icons/error.svg"
                        sourceSize: Qt.size(12, 12)
                        Layout.alignment: Qt.AlignTop
                    }
                    Label {
                        objectName: "teams-picker-error"
                        text: root.picker.lastError
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
            Spinner {
                objectName: "teams-chats-loading"
                anchors.centerIn: parent
                visible: root.picker.page === "loading"
                running: visible
            }
            ColumnLayout {
                objectName: "teams-chats-failure"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: root.picker.page === "failure"
                spacing: 8

                Image {
                    source: "../icons/error.svg"
                    sourceSize: Qt.size(32, 32)
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: root.failureTitle.text
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "teams-chats-failure-text"
                    text: root.picker.failure
                    textFormat: Text.PlainText
                    color: root.palette.placeholderText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }
            ColumnLayout {
                anchors.fill: parent
                visible: root.picker.page === "list"
                spacing: 6

                FramedTextField {
                    objectName: "teams-search"
                    placeholderText: root.searchText.text
                    text: root.picker.query
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    onTextEdited: root.picker.query = text
                }
                ListView {
                    id: chatList

                    objectName: "teams-chats"
                    clip: true
                    model: root.picker.chats
                    ScrollBar.vertical: ScrollBar {}
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    delegate: TeamsChatDelegate {
                        id: chatRow

                        width: chatList.width
                        onClicked: root.picker.pick(chatRow.index)
                    }
                    footer: LoadMoreRow {
                        objectName: "teams-more-chats"
                        width: chatList.width
                        // Not by its visibility, which is false until the dialog shows.
                        visible: root.picker.hasMore
                        height: root.picker.hasMore ? implicitHeight : 0
                        title: root.moreText.text
                        loading: root.picker.loadingMore
                        onTriggered: root.picker.loadMore()
                    }
                }
            }
        }

        Item {
            id: previewHolder

            visible: root.picker.preview !== null
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    TeamsSetupDialog {
        id: wizard

        engine: root.engine
        startStep: 0
        onVisibleChanged: {
            if (!wizard.visible) {
                root.picker.setupClosed();
            }
        }
    }
    // A sign-in made in the wizard turns the prompt into the list, and the wizard goes with it.
    Connections {
        target: root.picker

        function onStateChanged() {
            if (root.picker.page !== "connect" && wizard.visible) {
                wizard.close();
            }
        }
    }
}
