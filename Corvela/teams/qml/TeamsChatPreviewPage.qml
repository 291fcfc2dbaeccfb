pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Teams
import Pelnor.Controls

// The picked chat: its messages from the newest page on, with the row that loads earlier
// ones, and the bar under them with the draft button and which messages it sends.
Item {
    id: root

    required property Engine engine
    required property TeamsChatPreview preview

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr failureTitle: Tr { source: "读取消息失败 / Could not read the messages" }
    readonly property Tr emptyTitle: Tr { source: "这段对话里没有文字消息 / No text messages in this chat" }
    readonly property Tr earlierText: Tr { source: "加载更早的消息 / Load earlier messages" }

    Connections {
        target: root.preview

        function onScrollToEnd() {
            // Twice: the first pass sizes the rows it brings in, the second lands on the end.
            Qt.callLater(() => {
                list.positionViewAtEnd();
                Qt.callLater(() => list.positionViewAtEnd());
            });
        }
        function onKeepInPlace(row: int) {
            Qt.callLater(() => list.positionViewAtIndex(row, ListView.Beginning));
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "teams-messages-loading"
                anchors.centerIn: parent
                visible: root.preview.state === "loading"
                running: visible
            }
            ColumnLayout {
                objectName: "teams-messages-unavailable"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: root.preview.state === "failure" || root.preview.state === "empty"
                spacing: 8

                IconImage {
                    source: root.preview.state === "failure" ? "../icons/error.svg" : "../icons/bubble.svg"
                    // The error mark keeps its red; the empty chat's bubble is a symbol.
                    color: root.preview.state === "failure" ? "transparent" : root.palette.placeholderText
                    sourceSize: Qt.size(32, 32)
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    objectName: "teams-messages-unavailable-title"
                    text: root.preview.state === "failure" ? root.failureTitle.text : root.emptyTitle.text
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "teams-messages-failure"
                    visible: root.preview.state === "failure"
                    text: root.preview.failure
                    textFormat: Text.PlainText
                    color: root.palette.placeholderText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }
            ListView {
                id: list

                objectName: "teams-messages"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                visible: root.preview.state === "list"
                clip: true
                spacing: 6
                model: root.preview.messages
                ScrollBar.vertical: ScrollBar {}
                header: LoadMoreRow {
                    objectName: "teams-earlier"
                    width: list.width
                    // Not by its visibility, which is false until the list shows.
                    visible: root.preview.hasEarlier
                    height: root.preview.hasEarlier ? implicitHeight : 0
                    title: root.earlierText.text
                    loading: root.preview.loadingEarlier
                    onTriggered: root.preview.loadEarlier()
                }
                delegate: TeamsMessageDelegate {
                    width: list.width
                }
            }
        }

        // The bar under the messages, in every state of the list.
        Rectangle {
            color: root.palette.alternateBase
            implicitHeight: bar.implicitHeight + 20
            Layout.fillWidth: true

            ColumnLayout {
                id: bar

                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 6

                AccentButton {
                    objectName: "teams-draft"
                    text: root.preview.draftTitle
                    // Drawn in the button's text colour: the symbol's own blue is lost on
                    // the accent fill.
                    icon.source: "../icons/sparkles.svg"
                    enabled: root.preview.canDraft
                    topPadding: 10
                    bottomPadding: 10
                    Accessible.name: "teams-draft"
                    Layout.fillWidth: true
                    onClicked: root.preview.draft()
                }
                Label {
                    objectName: "teams-draft-note"
                    text: root.preview.note
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }
        }
    }
}
