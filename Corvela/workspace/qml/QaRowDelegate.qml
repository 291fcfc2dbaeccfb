pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Markdown
import Pelnor.Workspace
import Pelnor.Controls

// One live question: its number and text with the marks of a typed question or one answered
// in the meeting, the what-was-said button and the control of its status; below, the answer
// as Markdown with its sources, or the line its status shows.
Item {
    id: row

    required property int index
    required property int itemId
    required property string question
    required property string answer
    required property string status
    required property bool manual
    required property bool fromKb
    required property bool fromLive
    required property double askedAt
    required property bool quoteShown
    required property string control
    required property string note
    required property bool noteFailed
    required property string answerHelp
    required property string generalNote
    required property string sourcesTitle
    required property var sources
    required property QuestionsPanel panel
    required property Workspace workspace
    required property Tints tints
    // The sources section is expanded.
    property bool showSources: false

    objectName: "qa-row-" + row.index
    implicitHeight: column.implicitHeight + 20
    Accessible.role: Accessible.ListItem
    Accessible.name: (row.index + 1) + ". " + row.question

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.alpha(row.palette.text, 0.04)
    }

    Rectangle {
        objectName: "qa-accent-" + row.index
        width: 3
        height: parent.height
        radius: 2
        color: row.fromKb ? row.tints.green : row.palette.highlight
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                Layout.alignment: Qt.AlignTop
                text: (row.index + 1) + "."
                font.weight: Font.DemiBold
                color: row.palette.highlight
            }

            TextEdit {
                objectName: "qa-question-" + row.index
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: row.question
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.weight: Font.DemiBold
                font.family: appFont.font.family
                color: row.palette.text
                selectionColor: row.palette.highlight
                selectedTextColor: row.palette.highlightedText
            }

            IconImage {
                objectName: "qa-manual-" + row.index
                visible: row.manual
                Layout.alignment: Qt.AlignTop
                source: "../icons/manual.svg"
                color: row.palette.placeholderText
                sourceSize: Qt.size(16, 16)
                Accessible.name: row.panel.manualHelp
                HoverHandler {
                    id: manualHover
                }
                ToolTip.visible: manualHover.hovered
                ToolTip.text: row.panel.manualHelp
            }

            Label {
                objectName: "qa-live-" + row.index
                visible: row.fromLive
                Layout.alignment: Qt.AlignTop
                leftPadding: 5
                rightPadding: 5
                topPadding: 1
                bottomPadding: 1
                text: row.panel.liveBadge
                textFormat: Text.PlainText
                font.pointSize: appFont.font.pointSize - 2
                font.weight: Font.DemiBold
                color: row.tints.green
                background: Rectangle {
                    radius: height / 2
                    color: Qt.alpha(row.tints.green, 0.12)
                }
            }

            ToolButton {
                id: quoteButton
                objectName: "qa-quote-" + row.index
                visible: row.quoteShown
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                display: AbstractButton.IconOnly
                text: row.panel.quoteName
                icon.source: "../icons/quote.svg"
                icon.color: quoteButton.palette.placeholderText
                Accessible.name: row.panel.quoteName
                ToolTip.visible: quoteButton.hovered
                ToolTip.text: row.panel.quoteName
                onClicked: row.panel.showQuote(row.askedAt)
            }

            PushButton {
                id: answerButton
                objectName: "qa-answer-" + row.index
                visible: row.control === "answer"
                enabled: row.panel.aiAvailable
                Layout.alignment: Qt.AlignTop
                text: row.panel.answerText
                icon.source: "../icons/sparkles.svg"
                icon.color: answerButton.palette.buttonText
                font.pointSize: appFont.font.pointSize - 1
                topPadding: 3
                bottomPadding: 3
                Accessible.name: row.panel.answerText
                ToolTip.visible: answerButton.hovered && row.answerHelp !== ""
                ToolTip.text: row.answerHelp
                onClicked: row.panel.answer(row.itemId)
            }

            Spinner {
                objectName: "qa-answering-" + row.index
                visible: row.control === "progress"
                running: row.control === "progress"
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }

            ToolButton {
                id: reanswerButton
                objectName: "qa-reanswer-" + row.index
                visible: row.control === "reanswer"
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                display: AbstractButton.IconOnly
                text: row.panel.reanswerHelp
                icon.source: "../icons/reanswer.svg"
                icon.color: reanswerButton.palette.placeholderText
                Accessible.name: row.panel.reanswerHelp
                ToolTip.visible: reanswerButton.hovered
                ToolTip.text: row.panel.reanswerHelp
                onClicked: row.panel.answer(row.itemId)
            }
        }

        // The answer of an answered question, as Markdown.
        Column {
            objectName: "qa-answer-text-" + row.index
            visible: row.status === "answered"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            spacing: 6

            Repeater {
                model: MarkdownModel {
                    markdown: row.answer
                    codeBackground: row.palette.alternateBase
                    rule: row.palette.mid
                    quote: row.palette.placeholderText
                    link: row.palette.link
                }

                delegate: TextEdit {
                    id: block
                    required property string html
                    width: parent?.width ?? 0
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.html
                    color: row.palette.text
                    selectionColor: row.palette.highlight
                    selectedTextColor: row.palette.highlightedText
                    font.family: appFont.font.family
                    onLinkActivated: link => row.workspace.openLink(link)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: block.getText(0, block.length)
                }
            }
        }

        // The line of a status without an answer: no result, waiting, or failed.
        RowLayout {
            visible: row.note !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 22
            spacing: 4

            IconImage {
                visible: row.status === "waiting"
                Layout.alignment: Qt.AlignTop
                source: "../icons/ear.svg"
                color: row.palette.placeholderText
                sourceSize: Qt.size(14, 14)
            }
            Label {
                objectName: "qa-note-" + row.index
                Layout.fillWidth: true
                text: row.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: appFont.font.pointSize - (row.noteFailed ? 1 : 0)
                color: row.noteFailed ? row.tints.red : row.palette.placeholderText
            }
        }

        Label {
            objectName: "qa-general-" + row.index
            visible: row.generalNote !== ""
            Layout.leftMargin: 22
            text: row.generalNote
            textFormat: Text.PlainText
            font.pointSize: appFont.font.pointSize - 1
            color: row.palette.placeholderText
        }

        // The passages the answer rests on, collapsed at first.
        ColumnLayout {
            visible: row.sourcesTitle !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 22
            spacing: 2

            ToolButton {
                id: sourcesButton
                objectName: "qa-sources-" + row.index
                Layout.fillWidth: true
                padding: 2
                text: row.sourcesTitle
                font.pointSize: appFont.font.pointSize - 1
                Accessible.name: row.sourcesTitle
                onClicked: row.showSources = !row.showSources
                contentItem: RowLayout {
                    spacing: 4
                    IconImage {
                        source: "../icons/disclosure.svg"
                        color: sourcesButton.palette.placeholderText
                        sourceSize: Qt.size(10, 10)
                        rotation: row.showSources ? 90 : 0
                    }
                    Label {
                        Layout.fillWidth: true
                        text: sourcesButton.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: sourcesButton.font
                        color: sourcesButton.palette.placeholderText
                    }
                }
            }

            Repeater {
                model: row.showSources ? row.sources : []

                delegate: ColumnLayout {
                    id: source
                    required property var modelData
                    required property int index
                    objectName: "qa-source-" + row.index + "-" + source.index
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    Layout.bottomMargin: 2
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: source.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pointSize: appFont.font.pointSize - 1
                        font.weight: Font.DemiBold
                        font.underline: sourceOpen.containsMouse
                        color: row.palette.text

                        // The passage's file opens on the desktop.
                        MouseArea {
                            id: sourceOpen
                            objectName: "qa-source-open-" + row.index + "-" + source.index
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: row.panel.openSource(row.itemId, source.index)
                        }
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        text: source.modelData.text
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        clip: true
                        // At most six lines.
                        Layout.maximumHeight: 6 * fontMetrics.lineSpacing
                        font.pointSize: appFont.font.pointSize - 1
                        font.family: appFont.font.family
                        color: row.palette.placeholderText
                        selectionColor: row.palette.highlight
                        selectedTextColor: row.palette.highlightedText
                    }
                }
            }

            FontMetrics {
                id: fontMetrics
                font.pointSize: appFont.font.pointSize - 1
            }
        }
    }

    // The application's font, which the smaller and larger texts are sized from.
    FontMetrics {
        id: appFont
    }
}
