pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Asking
import Pelnor.Controls

// The page that asks a whole project: its kept answers oldest first, the question in flight
// with the agent's progress, and the ask bar (the Teams button, the ask field and send). The
// clear button asks first; a source whose file the knowledge base lists opens it.
Page {
    id: root

    required property Engine engine
    required property string project
    // A source's file to open on the main window's stack.
    signal sourceOpened(string project, string file)
    // The Teams button: the chat picker, whose drafted reply comes back through handOff().
    signal chatPickerWanted()
    // Pushed over another page: a back button leads the page's own bar, so the page has one
    // title row and not a back row above it.
    property bool backable: false
    signal backWanted()

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property ProjectAsk ask: ProjectAsk {
        engine: root.engine
        project: root.project
        onSourceOpened: (project, file) => root.sourceOpened(project, file)
        onPendingShown: Qt.callLater(() => list.positionViewAtEnd())
        onAnswerShown: row => Qt.callLater(() => list.positionViewAtIndex(row, ListView.Beginning))
    }
    readonly property Tr examplesText: Tr {
        source: "比如：上次是怎么定的？谁答应了什么？某个词是什么意思？ / For example: what was decided last time? Who promised what? What does a term mean?"
    }
    readonly property Tr thinkingText: Tr { source: "思考中… / Thinking…" }
    readonly property Tr clearText: Tr { source: "清空提问记录 / Clear the questions" }
    readonly property Tr clearTip: Tr { source: "清空这个项目的提问记录 / Clear this project's questions" }
    readonly property Tr confirmTitle: Tr { source: "清空这个项目的提问记录？ / Clear this project's questions?" }
    readonly property Tr confirmMessage: Tr { source: "会议记录不受影响。 / The meeting records are not touched." }
    readonly property Tr clearButtonText: Tr { source: "清空 / Clear" }
    readonly property Tr cancelText: Tr { source: "取消 / Cancel" }
    readonly property Tr teamsText: Tr { source: "回复 Teams 对话 / Reply to a Teams chat" }
    readonly property Tr teamsTip: Tr {
        source: "选一段 Teams 对话，根据这个项目的记录起草回复 / Pick a Teams conversation and draft a reply from this project's records"
    }
    readonly property Tr placeholderText: Tr { source: "问这个项目的记录… / Ask this project's records…" }
    readonly property Tr sendText: Tr { source: "提问 / Ask" }
    readonly property Tr backText: Tr { source: "返回 / Back" }

    // A reply drafted from a Teams chat: asked at once.
    function handOff(prompt: string) {
        root.ask.handOff(prompt);
    }

    title: root.ask.title
    Component.onCompleted: {
        root.ask.load();
        if (root.ask.focusesField) {
            field.forceActiveFocus();
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: root.backable ? 8 : 16
            anchors.rightMargin: 8

            ToolButton {
                objectName: "ask-back"
                visible: root.backable
                text: "‹  " + root.backText.text
                Accessible.name: root.backText.text
                onClicked: root.backWanted()
            }
            Label {
                objectName: "ask-title"
                Layout.fillWidth: true
                text: root.ask.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.bold: true
            }
            ToolButton {
                objectName: "ask-clear"
                enabled: root.ask.canClear
                // The icon keeps its colour; the button shows it is off limits by fading.
                opacity: enabled ? 1 : 0.4
                text: root.clearText.text
                icon.source: "../icons/trash.svg"
                icon.color: "transparent"
                ToolTip.visible: hovered
                ToolTip.text: root.clearTip.text
                onClicked: confirm.open()
            }
        }
    }

    ListView {
        id: list
        objectName: "ask-list"
        anchors.fill: parent
        clip: true
        spacing: 14
        topMargin: 16
        bottomMargin: 16
        model: root.ask.answers
        ScrollBar.vertical: ScrollBar {}

        readonly property real column: Math.min(list.width - 32, 820)
        readonly property real columnX: (list.width - list.column) / 2

        header: Item {
            width: list.width
            // By the state, not by the column's visibility, which is false until the page shows.
            height: root.ask.showsEmptyState ? empty.implicitHeight + 16 + 14 : 0

            ColumnLayout {
                id: empty
                objectName: "ask-empty"
                x: list.columnX
                y: 8
                width: list.column
                visible: root.ask.showsEmptyState
                spacing: 8

                RowLayout {
                    spacing: 6

                    Image {
                        source: "../icons/sparkles.svg"
                        sourceSize: Qt.size(18, 18)
                    }
                    Label {
                        objectName: "ask-empty-title"
                        text: root.ask.emptyTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: root.examplesText.text
                    wrapMode: Text.Wrap
                    color: root.palette.placeholderText
                }
                Label {
                    objectName: "ask-readiness"
                    Layout.fillWidth: true
                    text: root.ask.readinessNote
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
            }
        }

        delegate: Item {
            id: slot

            required property int index
            required property string question
            required property string answer
            required property string failure
            required property bool none
            required property bool fromKb
            required property var sources
            required property string dateText
            required property bool copied
            required property bool canCopy

            width: list.width
            height: card.height

            AnswerCardDelegate {
                id: card
                x: list.columnX
                width: list.column
                engine: root.engine
                ask: root.ask
                index: slot.index
                question: slot.question
                answer: slot.answer
                failure: slot.failure
                none: slot.none
                fromKb: slot.fromKb
                sources: slot.sources
                dateText: slot.dateText
                copied: slot.copied
                canCopy: slot.canCopy
            }
        }

        footer: Item {
            width: list.width
            height: root.ask.isAsking ? pending.height + 14 : 0

            Rectangle {
                id: pending
                objectName: "ask-pending"
                x: list.columnX
                y: 14
                width: list.column
                height: pendingColumn.implicitHeight + 28
                visible: root.ask.isAsking
                radius: 12
                color: Qt.alpha(root.palette.windowText, 0.04)

                ColumnLayout {
                    id: pendingColumn
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8

                    Label {
                        objectName: "ask-pending-question"
                        Layout.fillWidth: true
                        text: root.ask.asking
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.bold: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Spinner {
                            padding: 0
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                            running: pending.visible
                        }
                        Label {
                            objectName: "ask-progress"
                            Layout.fillWidth: true
                            text: root.ask.progress !== "" ? root.ask.progress : root.thinkingText.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: root.palette.placeholderText
                        }
                    }
                }
            }
        }
    }

    footer: Pane {
        padding: 0
        background: Rectangle {
            color: root.palette.window
            Rectangle {
                width: parent.width
                height: 1
                color: root.palette.mid
            }
        }

        RowLayout {
            x: (parent.width - width) / 2
            width: Math.min(parent.width, 820)
            spacing: 10

            ToolButton {
                objectName: "ask-teams"
                Layout.leftMargin: 16
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                Layout.alignment: Qt.AlignBottom
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                enabled: !root.ask.isAsking
                opacity: enabled ? 1 : 0.4
                display: AbstractButton.IconOnly
                text: root.teamsText.text
                icon.source: "../icons/chats.svg"
                icon.color: "transparent"
                icon.width: 22
                icon.height: 22
                Accessible.name: root.teamsText.text
                ToolTip.visible: hovered
                ToolTip.text: root.teamsTip.text
                onClicked: root.chatPickerWanted()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                implicitHeight: Math.min(field.implicitHeight, field.lineHeight * 4 + 20)
                radius: 18
                color: Qt.alpha(root.palette.windowText, 0.07)

                ScrollView {
                    anchors.fill: parent

                    TextArea {
                        id: field
                        objectName: "ask-field"

                        readonly property real lineHeight: fontMetrics.lineSpacing

                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 10
                        bottomPadding: 10
                        wrapMode: TextEdit.Wrap
                        placeholderText: root.placeholderText.text
                        text: root.ask.draft
                        background: null
                        Accessible.name: root.placeholderText.text
                        onTextChanged: {
                            if (field.text !== root.ask.draft) {
                                root.ask.draft = field.text;
                            }
                        }
                        // Return sends; Shift+Return starts a new line.
                        Keys.onReturnPressed: event => {
                            if (event.modifiers & Qt.ShiftModifier) {
                                event.accepted = false;
                            } else {
                                root.ask.ask();
                            }
                        }
                        Keys.onEnterPressed: root.ask.ask()

                        FontMetrics {
                            id: fontMetrics
                            font: field.font
                        }
                    }
                }
            }
            ToolButton {
                objectName: "ask-send"
                Layout.rightMargin: 16
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                Layout.alignment: Qt.AlignBottom
                enabled: root.ask.canAsk
                opacity: enabled ? 1 : 0.35
                display: AbstractButton.IconOnly
                text: root.sendText.text
                icon.source: "../icons/send.svg"
                icon.color: "transparent"
                icon.width: 30
                icon.height: 30
                Accessible.name: root.sendText.text
                onClicked: root.ask.ask()
            }
        }
    }

    WindowDialog {
        id: confirm
        objectName: "ask-clear-confirm"
        title: root.confirmTitle.text
        // Sizes of its own: a wrapped text would size the dialog by its own width.
        contentWidth: 340
        contentHeight: message.implicitHeight

        Label {
            id: message
            width: 340
            text: root.confirmMessage.text
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "ask-clear-yes"
                text: root.clearButtonText.text
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    root.ask.clear();
                    confirm.close();
                }
            }
            PushButton {
                objectName: "ask-clear-no"
                text: root.cancelText.text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: confirm.close()
            }
        }
    }
}
