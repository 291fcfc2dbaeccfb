pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Records
import Pelnor.Controls

// The export menu of a record: the formats, the kept recording and the whole meeting leave
// through the save panel or the share picker; the transcript and the Markdown are copied.
PushButton {
    id: root

    required property Engine engine
    // Gives the record as it stands; none while there is none.
    property RecordSource source: null
    // The record's file, when the caller knows it.
    property string fileProject: ""
    property string fileName: ""
    // An icon alone, without the title.
    property bool compact: false

    readonly property RecordExport exporter: RecordExport {
        engine: root.engine
        source: root.source
        fileProject: root.fileProject
        fileName: root.fileName
        onSaveRequested: {
            savePanel.selectedFile = savePanel.currentFolder.toString() + "/" + root.exporter.pendingName
            ProposedName.open(savePanel)
        }
        onShareRequested: sharePicker.popup(root, 0, root.height + 2)
    }

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr exportText: Tr { source: "导出… / Export…" }
    readonly property Tr exportShortText: Tr { source: "导出 / Export" }
    readonly property Tr helpText: Tr { source: "导出为 Markdown、文本、字幕或 PDF / Export as Markdown, text, subtitles or PDF" }
    readonly property Tr shareText: Tr { source: "共享整场会议… / Share the whole meeting…" }
    readonly property Tr recordingText: Tr { source: "录音（m4a） / Recording (m4a)" }
    readonly property Tr untimedText: Tr { source: "这条记录没有时间轴，不能导出字幕 / No timeline in this record, so no subtitles" }
    readonly property Tr copyTranscriptText: Tr { source: "复制转写 / Copy transcript" }
    readonly property Tr copyMarkdownText: Tr { source: "复制为 Markdown / Copy as Markdown" }
    readonly property Tr failedText: Tr { source: "导出失败 / Export failed" }
    readonly property Tr okText: Tr { source: "好 / OK" }
    readonly property Tr revealText: Tr { source: "在文件管理器中显示 / Show in the file manager" }
    readonly property Tr mailText: Tr { source: "用邮件发送… / Send by mail…" }
    readonly property Tr copyFileText: Tr { source: "复制文件 / Copy the file" }
    readonly property Tr saveToText: Tr { source: "存储到… / Save to…" }
    readonly property Tr errorText: Tr { wording: root.exporter.error }

    objectName: "export-menu"
    // An icon alone keeps only a little room around it: the text's padding would leave the
    // narrow boxes the rows give it no room for the symbol.
    leftPadding: root.compact ? 4 : 12
    rightPadding: root.compact ? 4 : 12
    topPadding: root.compact ? 4 : 5
    bottomPadding: root.compact ? 4 : 5
    text: root.compact ? "" : root.exportText.text
    icon.source: "../icons/share.svg"
    display: root.compact ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: root.compact ? root.exportShortText.text : root.exportText.text
    ToolTip.visible: root.hovered && !menu.opened && !sharePicker.opened
    ToolTip.delay: 600
    ToolTip.text: root.helpText.text
    onClicked: {
        root.exporter.refresh()
        menu.popup(root, 0, root.height + 2)
    }

    // An optional item's height follows its own condition, not its visibility: that is false
    // while the menu is closed.
    FramedMenu {
        id: menu
        objectName: "export-menu-items"

        MenuItem {
            objectName: "export-share"
            visible: root.exporter.offersShare
            height: root.exporter.offersShare ? implicitHeight : 0
            enabled: !root.exporter.packing
            text: root.shareText.text
            onTriggered: root.exporter.shareMeeting()
        }
        MenuSeparator {
            visible: root.exporter.offersShare
            height: root.exporter.offersShare ? implicitHeight : 0
        }
        Instantiator {
            model: root.exporter.formatTitles
            // After the share item and its separator.
            onObjectAdded: (index, object) => menu.insertItem(index + 2, object as MenuItem)
            onObjectRemoved: (index, object) => menu.removeItem(object as MenuItem)

            delegate: MenuItem {
                id: formatItem
                required property int index
                required property string modelData
                objectName: "export-format-" + formatItem.index
                text: formatItem.modelData
                enabled: root.exporter.hasRecord && root.exporter.formatEnabled(formatItem.index)
                onTriggered: root.exporter.exportFormat(formatItem.index)
            }
        }
        MenuItem {
            objectName: "export-recording"
            visible: root.exporter.offersRecording
            height: root.exporter.offersRecording ? implicitHeight : 0
            text: root.recordingText.text
            onTriggered: root.exporter.saveRecording()
        }
        MenuItem {
            objectName: "export-untimed"
            readonly property bool offered: root.exporter.hasRecord && !root.exporter.timed
            visible: offered
            height: offered ? implicitHeight : 0
            enabled: false
            text: root.untimedText.text
        }
        MenuSeparator {}
        MenuItem {
            objectName: "export-copy-transcript"
            enabled: root.exporter.hasRecord && root.exporter.hasLines
            text: root.copyTranscriptText.text
            onTriggered: root.exporter.copyTranscript()
        }
        MenuItem {
            objectName: "export-copy-markdown"
            enabled: root.exporter.hasRecord
            text: root.copyMarkdownText.text
            onTriggered: root.exporter.copyMarkdown()
        }
    }

    // What the desktop offers for the meeting package.
    FramedMenu {
        id: sharePicker
        objectName: "share-picker"

        MenuItem {
            objectName: "share-reveal"
            text: root.revealText.text
            onTriggered: root.exporter.revealShared()
        }
        MenuItem {
            objectName: "share-mail"
            text: root.mailText.text
            onTriggered: root.exporter.mailShared()
        }
        MenuItem {
            objectName: "share-copy"
            text: root.copyFileText.text
            onTriggered: root.exporter.copyShared()
        }
        MenuItem {
            objectName: "share-save"
            text: root.saveToText.text
            onTriggered: root.exporter.saveShared()
        }
    }

    FileDialog {
        id: savePanel
        objectName: "export-save-panel"
        fileMode: FileDialog.SaveFile
        nameFilters: root.exporter.pendingFilter !== "" ? [root.exporter.pendingFilter] : []
        onAccepted: root.exporter.saveTo(savePanel.selectedFile)
    }

    WindowDialog {
        id: failure
        objectName: "export-failure"
        visible: root.errorText.text !== ""
        title: root.failedText.text
        // A set width, the text wrapped in it: the button box of a single button sizes
        // itself by the dialog's width, which would otherwise follow the box.
        width: 400
        onClosed: root.exporter.dismissError()

        Label {
            id: failureText
            objectName: "export-failure-text"
            width: failure.availableWidth
            text: root.errorText.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        // Its own button: a standard one is worded by Qt, in English whatever the interface.
        footer: DialogButtonBox {
            PushButton {
                objectName: "export-failure-ok"
                text: root.okText.text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
