pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Reader
import Pelnor.Controls

// The record's outline: each notes group's title, then its items, indented by level; a click
// on an item highlights the lines it speaks of. Without notes a placeholder says why.
Item {
    id: root

    required property ReaderPanelModel panel
    required property RecordReaderModel reader
    readonly property string lang: root.reader.engine ? root.reader.engine.uiLang : ""

    ColumnLayout {
        objectName: "outline-empty"
        visible: outlineList.count === 0
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8

        Spinner {
            visible: root.reader.pending
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        IconImage {
            visible: !root.reader.pending
            Layout.alignment: Qt.AlignHCenter
            name: Symbols.icon("list.bullet.indent")
            sourceSize: Qt.size(28, 28)
            color: root.palette.placeholderText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pointSize: 9
            color: root.palette.placeholderText
            text: root.reader.pending
                  ? root.reader.text("正在整理笔记，完成后大纲会出现在这里 / Finalizing the notes. The outline will appear here when they are done", root.lang)
                  : root.reader.text("这条记录没有笔记，大纲为空 / No notes in this record, so no outline", root.lang)
        }
    }

    ListView {
        id: outlineList
        objectName: "outline-list"
        anchors.fill: parent
        visible: outlineList.count > 0
        model: root.panel.outline
        clip: true
        topMargin: 6
        bottomMargin: 6
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: row
            required property int index
            required property bool isGroup
            required property int itemId
            required property string label
            required property int level
            required property bool isHeading
            required property list<int> lines
            required property bool hasLines
            required property bool selected

            objectName: row.isGroup ? "outline-group-" + row.index : "outline-item-" + row.itemId
            width: ListView.view.width
            enabled: !row.isGroup
            topPadding: row.isGroup ? 12 : 5
            bottomPadding: row.isGroup ? 4 : 5
            leftPadding: 12 + (row.isGroup ? 0 : 14 * row.level)
            rightPadding: 12
            Accessible.name: row.label
            ToolTip.visible: hovered && !row.isGroup
            ToolTip.delay: 600
            ToolTip.text: row.hasLines
                          ? root.reader.text("点击在左侧高亮原话 / Click to highlight what was said", root.lang)
                          : root.reader.text("没有找到对应的原话 / No matching lines in the transcript", root.lang)
            background: Rectangle {
                color: row.selected ? Qt.alpha(row.palette.highlight, 0.16) : "transparent"
                radius: 4
            }
            contentItem: RowLayout {
                spacing: 8
                Label {
                    visible: !row.isGroup && row.isHeading
                    Layout.alignment: Qt.AlignTop
                    text: "#"
                    font.pointSize: 8
                    color: row.palette.placeholderText
                }
                Rectangle {
                    visible: !row.isGroup && !row.isHeading
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 6
                    implicitWidth: 5
                    implicitHeight: 5
                    radius: 2.5
                    color: row.hasLines ? row.palette.highlight : row.palette.midlight
                }
                Label {
                    Layout.fillWidth: true
                    text: row.label
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: row.isGroup ? 9 : 10
                    font.weight: row.isGroup || row.isHeading ? Font.DemiBold : Font.Normal
                    color: row.isGroup || !(row.isHeading || row.hasLines)
                           ? row.palette.placeholderText : row.palette.text
                }
            }
            onClicked: root.panel.pick(row.itemId, row.lines)
        }
    }
}
