pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Knowledge

// One search hit: the file's name with its project, date, speaker and the kind of line, the
// line before it, the matching line with the query set off, and the line after it. A click
// opens the record or the file.
ItemDelegate {
    id: hit

    required property KnowledgePane pane
    required property int index
    required property string title
    required property string project
    required property string date
    required property string speaker
    required property string kind
    required property string before
    required property string after
    required property string marked
    required property string rowName

    objectName: hit.rowName
    Accessible.role: Accessible.ListItem
    Accessible.name: hit.title
    topPadding: 3
    bottomPadding: 3
    leftPadding: 12
    rightPadding: 12
    ToolTip.visible: hit.hovered
    ToolTip.text: hit.pane.text("点击打开这条记录 / Click to open the record", hit.pane.engine.uiLang)
    onClicked: hit.pane.openHit(hit.index)

    contentItem: ColumnLayout {
        spacing: 3

        RowLayout {
            spacing: 6

            Label {
                text: hit.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                Layout.maximumWidth: hit.availableWidth * 0.5
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Label {
                text: hit.project
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: hit.palette.placeholderText
                leftPadding: 5
                rightPadding: 5
                topPadding: 1
                bottomPadding: 1
                background: Rectangle {
                    radius: height / 2
                    color: hit.palette.placeholderText
                    opacity: 0.12
                }
            }
            Label {
                visible: hit.date !== ""
                text: hit.date
                font.pixelSize: 10
                color: hit.palette.placeholderText
            }
            Label {
                visible: hit.speaker !== ""
                text: hit.speaker
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: hit.palette.highlight
            }
            Item {
                Layout.fillWidth: true
            }
            Label {
                text: hit.kind
                font.pixelSize: 10
                color: hit.palette.placeholderText
                opacity: 0.75
            }
        }
        Label {
            Layout.fillWidth: true
            visible: hit.before !== ""
            text: hit.before
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: hit.palette.placeholderText
            opacity: 0.75
        }
        Label {
            Layout.fillWidth: true
            // Escaped by the model: only its own emphasis is markup.
            text: hit.marked
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            visible: hit.after !== ""
            text: hit.after
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: hit.palette.placeholderText
            opacity: 0.75
        }
    }
}
