pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Records
import Pelnor.Reader
import Pelnor.Controls

// The reader of one saved record: its toolbar (export, regenerate, the edit menu), the main
// column with the rows of the work under way on the record and the transcript page (or a
// document opened from a source, under the strip of tabs), and the side panel with the
// outline or the questions. Its alerts and sheets open over it.
Item {
    id: root

    required property Engine engine
    required property string project
    // The record's Markdown file name in the project's folder.
    required property string name

    readonly property RecordReaderModel reader: RecordReaderModel {
        engine: root.engine
        project: root.project
        name: root.name
    }
    readonly property string lang: root.engine.uiLang

    function tr(pair: string): string {
        return root.reader.text(pair, root.lang)
    }

    // A rule under a row of the main column.
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: root.palette.mid
    }

    implicitWidth: 1100
    implicitHeight: 720

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 8
                spacing: 8

                Label {
                    objectName: "reader-title"
                    Layout.fillWidth: true
                    text: root.reader.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.bold: true
                }
                ExportMenu {
                    engine: root.engine
                    source: root.reader
                    fileProject: root.project
                    fileName: root.name
                    compact: true
                    flat: true
                }
                ToolButton {
                    objectName: "reader-regenerate"
                    visible: root.reader.showsRegenerate && !root.reader.editingTranscript
                             && !root.reader.picking
                    enabled: root.reader.canRegenerate
                    text: root.tr("重新生成 / Regenerate")
                    Accessible.name: text
                    ToolTip.visible: hovered
                    ToolTip.text: root.tr("按转写重新生成笔记、大纲和问答 / Write the notes, outline and Q&A again from the transcript")
                    onClicked: dialogs.confirmRegenerate()
                }
                ToolButton {
                    objectName: "reader-edit-done"
                    visible: root.reader.editingTranscript
                    text: root.tr("完成 / Done")
                    Accessible.name: text
                    ToolTip.visible: hovered
                    ToolTip.text: root.tr("结束修改转写 / Stop editing the transcript")
                    onClicked: root.reader.editingTranscript = false
                }
                ToolButton {
                    objectName: "reader-pick-done"
                    visible: !root.reader.editingTranscript && root.reader.picking
                    text: root.tr("完成 / Done")
                    Accessible.name: text
                    onClicked: root.reader.picking = false
                }
                ToolButton {
                    id: editButton
                    objectName: "reader-edit"
                    visible: !root.reader.editingTranscript && !root.reader.picking
                    text: root.tr("编辑 / Edit")
                    icon.source: "../icons/pencil.svg"
                    icon.color: editButton.palette.buttonText
                    Accessible.name: text
                    ToolTip.visible: hovered
                    ToolTip.text: root.tr("修改转写，或编辑笔记与问答 / Edit the transcript, or the notes and Q&A")
                    onClicked: editMenu.popup(editButton, 0, editButton.height)

                    FramedMenu {
                        id: editMenu
                        // The items that work from the recording. Their height follows this,
                        // not their visibility: that is false while the menu is closed. The
                        // menu's list does not lay out while it is closed either, so it lays
                        // out as the menu opens. Else the menu would open short and grow only
                        // at its next layout.
                        readonly property bool fromAudio: root.reader.loaded && root.reader.hasAudio
                        onAboutToShow: (editMenu.contentItem as ListView)?.forceLayout()
                        MenuItem {
                            objectName: "reader-edit-pick"
                            text: root.tr("选择多句拷贝… / Select lines to copy…")
                            enabled: root.reader.loaded && transcript.page.hasLines
                            onTriggered: {
                                root.reader.tab = -1;
                                root.reader.picking = true;
                            }
                        }
                        MenuItem {
                            objectName: "reader-edit-transcript"
                            text: root.tr("修改转写（点一句来改） / Edit the transcript (tap a line)")
                            enabled: root.reader.canChange && transcript.page.hasLines
                            onTriggered: {
                                root.reader.tab = -1;
                                root.reader.editingTranscript = true;
                            }
                        }
                        MenuItem {
                            objectName: "reader-edit-replace"
                            text: root.tr("查找替换… / Find and replace…")
                            enabled: root.reader.canChange && transcript.page.hasLines
                            onTriggered: root.reader.replacing = true
                        }
                        MenuItem {
                            objectName: "reader-edit-retell"
                            visible: editMenu.fromAudio
                            height: editMenu.fromAudio ? implicitHeight : 0
                            text: root.tr("按录音重新分辨说话人… / Tell the speakers apart again…")
                            enabled: root.reader.canRetell
                            onTriggered: dialogs.confirmRetell()
                        }
                        MenuItem {
                            objectName: "reader-edit-recognize"
                            visible: editMenu.fromAudio
                            height: editMenu.fromAudio ? implicitHeight : 0
                            text: root.tr("按录音重新识别… / Recognize again from the recording…")
                            enabled: root.reader.canRecognizeAgain
                            onTriggered: root.reader.recognizeAgain()
                        }
                        MenuSeparator {}
                        MenuItem {
                            objectName: "reader-edit-record"
                            text: root.tr("编辑笔记与问答… / Edit the notes and Q&A…")
                            onTriggered: root.reader.editing = true
                        }
                    }
                }
            }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "reader-main"
                SplitView.minimumWidth: 380
                SplitView.fillWidth: true
                spacing: 0

                RetellRow {
                    visible: root.reader.retelling
                    Layout.fillWidth: true
                    reader: root.reader
                }
                Divider {
                    visible: root.reader.retelling
                }
                Pane {
                    objectName: "reader-regenerate-row"
                    visible: root.reader.regenerating
                    Layout.fillWidth: true
                    padding: 8
                    leftPadding: 12
                    rightPadding: 12
                    RowLayout {
                        anchors.fill: parent
                        spacing: 8
                        Spinner {
                            implicitWidth: 18
                            implicitHeight: 18
                            running: root.reader.regenerating
                        }
                        Label {
                            Layout.fillWidth: true
                            text: root.reader.regenerationText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                    }
                }

                Divider {
                    visible: root.reader.regenerating
                }
                TabStrip {
                    visible: root.reader.documentTitles.length > 0
                    Layout.fillWidth: true
                    reader: root.reader
                }
                Divider {
                    visible: root.reader.documentTitles.length > 0
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: root.palette.window

                    Spinner {
                        anchors.centerIn: parent
                        visible: !root.reader.loaded && root.reader.tab < 0
                        running: visible
                    }
                    TranscriptPage {
                        id: transcript
                        anchors.fill: parent
                        visible: root.reader.loaded && root.reader.tab < 0
                        reader: root.reader
                        compact: root.width < 640
                        footRoom: root.reader.hasAudio ? 64 : 0
                    }
                    Loader {
                        anchors.fill: parent
                        active: root.reader.tab >= 0
                        sourceComponent: DocumentPage {
                            engine: root.engine
                            project: root.reader.shownProject
                            name: root.reader.shownName
                        }
                    }
                }
            }

            ReaderSidePanel {
                SplitView.minimumWidth: 260
                SplitView.preferredWidth: 320
                SplitView.maximumWidth: 520
                reader: root.reader
            }
        }
    }

    ReaderDialogs {
        id: dialogs
        anchors.fill: parent
        engine: root.engine
        reader: root.reader
    }
}
