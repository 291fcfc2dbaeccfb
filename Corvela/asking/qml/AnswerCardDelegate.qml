pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Markdown
import Pelnor.Asking

// One kept answer: the question with its copy button, the answer as Markdown (or its failure
// or "nothing found" line), the numbered sources (a source whose file the knowledge base
// lists opens it) and the time of the answer.
Rectangle {
    id: root

    required property Engine engine
    required property ProjectAsk ask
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

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr copyText: Tr { source: "复制 / Copy" }
    readonly property Tr noneText: Tr { source: "这个项目的记录里没有找到答案。 / Nothing in this project's records answers that." }
    readonly property Tr sourcesText: Tr { source: "出处 / Sources" }

    objectName: "ask-answer-" + root.index
    implicitHeight: card.implicitHeight + 28
    radius: 12
    color: Qt.alpha(root.palette.windowText, 0.04)
    Accessible.role: Accessible.ListItem
    Accessible.name: root.question

    ColumnLayout {
        id: card
        x: 14
        y: 14
        width: root.width - 28
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            TextEdit {
                objectName: "ask-question-" + root.index
                Layout.fillWidth: true
                text: root.question
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.bold: true
                color: root.palette.windowText
                selectionColor: root.palette.highlight
                selectedTextColor: root.palette.highlightedText
            }
            ToolButton {
                objectName: "ask-copy-" + root.index
                Layout.alignment: Qt.AlignTop
                enabled: root.canCopy
                display: AbstractButton.IconOnly
                text: root.copyText.text
                icon.source: root.copied ? "../icons/copied.svg" : "../icons/copy.svg"
                // The copied tick keeps its green; the copy symbol is the button's.
                icon.color: root.copied ? "transparent" : root.palette.buttonText
                Accessible.name: root.copyText.text
                onClicked: root.ask.copy(root.index)
            }
        }

        RowLayout {
            objectName: "ask-failure-" + root.index
            Layout.fillWidth: true
            visible: root.failure !== ""
            spacing: 6

            Image {
                Layout.alignment: Qt.AlignTop
                source: "../icons/warning.svg"
                sourceSize: Qt.size(14, 14)
            }
            Label {
                Layout.fillWidth: true
                text: root.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "ask-none-" + root.index
            Layout.fillWidth: true
            visible: root.failure === "" && root.none
            text: root.noneText.text
            wrapMode: Text.Wrap
            color: root.palette.placeholderText
        }
        MarkdownView {
            objectName: "ask-markdown-" + root.index
            Layout.fillWidth: true
            Layout.preferredHeight: contentHeight
            visible: root.failure === "" && !root.none
            padding: 0
            interactive: false
            markdown: root.answer
            onLinkActivated: link => Qt.openUrlExternally(link)
        }
        RowLayout {
            Layout.fillWidth: true
            visible: root.failure === "" && !root.none && !root.fromKb
            spacing: 4

            IconImage {
                source: "../icons/globe.svg"
                color: root.palette.placeholderText
                sourceSize: Qt.size(12, 12)
            }
            Label {
                text: root.ask.notFromKbText
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: root.sources.length > 0
            spacing: 6

            Label {
                text: root.sourcesText.text
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
            Repeater {
                model: root.sources

                delegate: AbstractButton {
                    id: sourceRow

                    required property var modelData
                    required property int index

                    objectName: "ask-source-" + root.index + "-" + sourceRow.index
                    Layout.fillWidth: true
                    enabled: sourceRow.modelData.linked
                    hoverEnabled: true
                    Accessible.role: sourceRow.modelData.linked ? Accessible.Link : Accessible.StaticText
                    Accessible.name: "[" + sourceRow.modelData.number + "] " + sourceRow.modelData.title
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    onClicked: root.ask.openSource(root.index, sourceRow.index)

                    background: Rectangle {
                        radius: 8
                        color: Qt.alpha(root.palette.highlight, 0.08)
                    }
                    contentItem: ColumnLayout {
                        spacing: 2

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 4

                            Label {
                                text: "[" + sourceRow.modelData.number + "]"
                                font.pixelSize: 11
                                font.family: "monospace"
                                color: root.palette.windowText
                            }
                            Label {
                                Layout.fillWidth: true
                                text: sourceRow.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: root.palette.windowText
                            }
                            IconImage {
                                visible: sourceRow.modelData.linked
                                source: "../icons/chevron.svg"
                                color: root.palette.windowText
                                sourceSize: Qt.size(9, 9)
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: sourceRow.modelData.quote !== ""
                            text: sourceRow.modelData.quote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            color: root.palette.placeholderText
                        }
                    }
                }
            }
        }

        Label {
            objectName: "ask-date-" + root.index
            text: root.dateText
            font.pixelSize: 10
            color: root.palette.placeholderText
        }
    }
}
