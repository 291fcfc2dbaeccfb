pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Reader

// The transcript page's header: the record's title, the row of its time, place and project
// with the copy of the whole transcript, and a rule; "no transcript" for a record without
// lines.
ColumnLayout {
    id: root

    required property TranscriptPageModel page
    required property RecordReaderModel reader

    spacing: 8

    TextEdit {
        objectName: "transcript-title"
        Layout.fillWidth: true
        text: root.page.title
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pointSize: 20
        font.bold: true
        color: root.palette.text
        selectionColor: root.palette.highlight
        selectedTextColor: root.palette.highlightedText
        Accessible.role: Accessible.Heading
        Accessible.name: root.page.title
    }
    FlowLayout {
        objectName: "transcript-meta"
        Layout.fillWidth: true
        spacing: 14

        MetaLabel {
            objectName: "transcript-time"
            icon: "clock"
            text: root.page.timeText
        }
        MetaLabel {
            objectName: "transcript-location"
            visible: root.page.location !== ""
            icon: "mappin"
            text: root.page.location
            maximumWidth: 260
        }
        MetaLabel {
            objectName: "transcript-project"
            icon: "folder"
            text: root.page.project
        }
        CopyButton {
            objectName: "transcript-copy"
            visible: root.page.hasLines
            title: root.page.copyTitle
            uiLang: root.reader.engine ? root.reader.engine.uiLang : ""
            font.pointSize: 9
            padding: 0
            provide: () => root.reader.transcriptText()
            ToolTip.text: root.page.copyHelp
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: root.page.hasLines ? 14 : 0
        implicitHeight: 1
        color: root.palette.mid
    }
    Label {
        objectName: "transcript-empty"
        visible: !root.page.hasLines
        Layout.topMargin: 24
        Layout.fillWidth: true
        text: root.page.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.palette.placeholderText
    }
}
