pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Reader
import Pelnor.Markdown

// The record's questions: a click on one highlights the lines it speaks of; its chevron opens
// the answer in place with the sources it cites as chips, which open the source.
Item {
    id: root

    required property ReaderPanelModel panel
    required property RecordReaderModel reader
    readonly property string lang: root.reader.engine ? root.reader.engine.uiLang : ""

    ColumnLayout {
        objectName: "questions-empty"
        visible: questionList.count === 0
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "?"
            font.pointSize: 20
            color: root.palette.mid
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pointSize: 9
            color: root.palette.placeholderText
            text: root.reader.text("这条记录没有记下问题 / No questions were recorded", root.lang)
        }
    }

    ListView {
        id: questionList
        objectName: "question-list"
        anchors.fill: parent
        visible: questionList.count > 0
        model: root.panel.questions
        clip: true
        topMargin: 6
        bottomMargin: 6
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Rectangle {
            id: row
            required property int index
            required property int itemId
            required property string question
            required property string answer
            required property string asked
            required property list<int> lines
            required property bool hasLines
            required property var sources
            required property bool expanded
            required property bool selected

            width: ListView.view.width
            implicitHeight: column.implicitHeight + 8
            radius: 4
            color: row.selected ? Qt.alpha(row.palette.highlight, 0.16) : "transparent"

            ColumnLayout {
                id: column
                x: 12
                y: 4
                width: row.width - 24
                spacing: 6

                RowLayout {
                    spacing: 8
                    ItemDelegate {
                        objectName: "question-" + row.itemId
                        Layout.fillWidth: true
                        padding: 2
                        Accessible.name: row.question
                        background: null
                        contentItem: RowLayout {
                            spacing: 8
                            Rectangle {
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 1
                                implicitWidth: 15
                                implicitHeight: 15
                                radius: 7.5
                                color: "transparent"
                                border.width: 1.3
                                border.color: mark.color
                                Label {
                                    id: mark
                                    anchors.centerIn: parent
                                    text: "?"
                                    font.pointSize: 8
                                    font.bold: true
                                    color: row.hasLines ? row.palette.highlight : row.palette.placeholderText
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.question
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pointSize: 10
                                font.weight: Font.Medium
                            }
                        }
                        onClicked: root.panel.pick(row.itemId, row.lines)
                    }
                    ToolButton {
                        objectName: "question-expand-" + row.itemId
                        Layout.alignment: Qt.AlignTop
                        text: "›"
                        font.pointSize: 12
                        font.weight: Font.DemiBold
                        rotation: row.expanded ? 90 : 0
                        Accessible.name: row.expanded
                                         ? root.reader.text("收起答案 / Hide answer", root.lang)
                                         : root.reader.text("展开答案 / Show answer", root.lang)
                        onClicked: root.panel.toggle(row.itemId)
                    }
                }
                Label {
                    visible: row.asked !== ""
                    Layout.leftMargin: 26
                    text: row.asked
                    textFormat: Text.PlainText
                    font.pointSize: 8
                    color: row.palette.placeholderText
                }
                MarkdownView {
                    objectName: "answer-" + row.itemId
                    visible: row.expanded
                    Layout.fillWidth: true
                    Layout.leftMargin: 26
                    Layout.preferredHeight: contentHeight + topMargin + bottomMargin
                    interactive: false
                    padding: 0
                    textPointSize: 10
                    textColor: row.palette.placeholderText
                    markdown: row.expanded ? row.answer : ""
                }
                ColumnLayout {
                    visible: row.expanded && row.sources.length > 0
                    Layout.leftMargin: 26
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        text: root.reader.text("来源 / Sources", root.lang)
                        font.pointSize: 8
                        color: row.palette.placeholderText
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        Repeater {
                            model: row.sources
                            delegate: Button {
                                id: chip
                                required property int index
                                required property var modelData
                                objectName: "source-" + row.itemId + "-" + chip.index
                                enabled: chip.modelData.available
                                flat: true
                                padding: 4
                                leftPadding: 8
                                rightPadding: 8
                                font.pointSize: 8
                                text: "[" + chip.modelData.index + "] " + chip.modelData.name
                                      + (chip.modelData.cited ? " ↗" : "")
                                Accessible.name: chip.text
                                ToolTip.visible: hovered
                                ToolTip.text: chip.modelData.help
                                background: Rectangle {
                                    radius: height / 2
                                    color: Qt.alpha(chip.palette.highlight, chip.modelData.available ? 0.12 : 0.05)
                                }
                                onClicked: root.panel.openSource(row.index, chip.index)
                            }
                        }
                    }
                }
            }
        }
    }
}
