pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Workspace
import Pelnor.Controls

// The live questions of the running session with their answers from the knowledge base: a
// header with the count, answer all and copy; the AI banner and the questions' error line;
// the list, or while it is empty the waiting text with the hint to add documents; and the
// row to ask the knowledge base a question of one's own.
ColumnLayout {
    id: root

    required property Engine engine
    required property Workspace workspace

    readonly property QuestionsPanel panel: QuestionsPanel {
        engine: root.engine
        // Once the new rows are laid out: before, their heights are only estimates.
        onQuestionsAdded: Qt.callLater(list.toLast)
    }

    spacing: 0

    Tints {
        id: tints
        base: root.palette.base
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8
        Layout.bottomMargin: 8

        Label {
            objectName: "questions-count"
            visible: root.panel.countText !== ""
            text: root.panel.countText
            textFormat: Text.PlainText
            font.pointSize: appFont.font.pointSize - 1
            color: root.palette.placeholderText
        }

        Item {
            Layout.fillWidth: true
        }

        ToolButton {
            id: answerAll
            objectName: "questions-answer-all"
            enabled: root.panel.answerAllEnabled
            text: root.panel.answerAllText
            display: AbstractButton.TextBesideIcon
            icon.source: "../icons/sparkles.svg"
            icon.color: answerAll.palette.buttonText
            Accessible.name: root.panel.answerAllText
            onClicked: root.panel.answerAll()
        }

        ToolButton {
            id: copyButton
            objectName: "questions-copy"
            enabled: root.panel.count > 0
            text: root.panel.copyText
            display: AbstractButton.TextBesideIcon
            icon.source: root.panel.copied ? "../icons/checkmark.svg" : "../icons/copy.svg"
            icon.color: copyButton.palette.buttonText
            Accessible.name: root.panel.copyText
            onClicked: root.panel.copyAll()
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: root.palette.mid
    }

    RowLayout {
        objectName: "questions-ai-banner"
        visible: root.panel.bannerText !== ""
        spacing: 4
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8

        IconImage {
            name: Symbols.icon("exclamationmark.triangle")
            sourceSize: Qt.size(14, 14)
            color: tints.orange
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
        }
        Label {
            text: root.panel.bannerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: appFont.font.pointSize - 1
            color: tints.orange
            Accessible.name: root.panel.bannerText
            Layout.fillWidth: true
        }
    }

    Label {
        objectName: "questions-error"
        visible: root.panel.errorText !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8
        text: root.panel.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: appFont.font.pointSize - 1
        color: tints.orange
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            objectName: "questions-empty"
            visible: root.panel.count === 0
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 6

            Label {
                objectName: "questions-none"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.panel.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.palette.placeholderText
            }
            Label {
                objectName: "questions-kb-hint"
                visible: root.panel.hintText !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.panel.hintText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: appFont.font.pointSize - 1
                color: root.palette.placeholderText
            }
        }

        ListView {
            id: list
            objectName: "questions-list"
            visible: root.panel.count > 0
            anchors.fill: parent
            clip: true
            spacing: 8
            topMargin: 12
            bottomMargin: 12
            leftMargin: 12
            rightMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: root.panel.items

            // A list that is not on screen (the other tab shows) has no height to scroll
            // in: it scrolls once it is shown.
            property bool endPending: false
            onVisibleChanged: list.scrollIfPending()
            onHeightChanged: list.scrollIfPending()
            function scrollIfPending() {
                if (list.endPending && list.visible && list.height > 0) {
                    Qt.callLater(list.toLast);
                }
            }

            // The last row's bottom edge to the bottom of the list, animated.
            function toLast() {
                if (list.count === 0) {
                    return;
                }
                if (!list.visible || list.height <= 0) {
                    list.endPending = true;
                    return;
                }
                list.endPending = false;
                const from = list.contentY;
                list.positionViewAtEnd();
                // Never past either end: a list shorter than the view stays at its top.
                const top = list.originY - list.topMargin;
                const bottom = Math.max(top, list.originY + list.contentHeight
                                        + list.bottomMargin - list.height);
                const to = Math.min(Math.max(list.contentY, top), bottom);
                list.contentY = from;
                scroll.from = from;
                scroll.to = to;
                scroll.restart();
            }

            NumberAnimation {
                id: scroll
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }

            delegate: QaRowDelegate {
                width: list.width - list.leftMargin - list.rightMargin
                panel: root.panel
                workspace: root.workspace
                tints: tints
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: root.palette.mid
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 10

        FramedTextField {
            id: askField
            objectName: "questions-ask-field"
            Layout.fillWidth: true
            placeholderText: root.panel.askPlaceholder
            text: root.panel.askText
            Accessible.name: root.panel.askPlaceholder
            onTextEdited: root.panel.askText = askField.text
            onAccepted: root.panel.submit()
        }

        Spinner {
            objectName: "questions-asking"
            visible: root.panel.asking
            running: root.panel.asking
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
        }

        PushButton {
            objectName: "questions-ask"
            visible: !root.panel.asking
            enabled: root.panel.askEnabled
            text: root.panel.askButtonText
            Accessible.name: root.panel.askButtonText
            onClicked: root.panel.submit()
        }
    }

    // The application's font, which the smaller and larger texts are sized from.
    FontMetrics {
        id: appFont
    }
}
