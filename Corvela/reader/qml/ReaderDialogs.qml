pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Import
import Pelnor.Reader
import Pelnor.Controls
import Pelnor.Languages

// The reader's alerts and sheets over it: regenerating the notes (asked first, and why it
// failed), telling the speakers apart again (asked first, then its outcome with Undo), find
// and replace, the editor of the notes and Q&A, and the import sheet recognizing the record
// again. Sheets that close read the record again.
Item {
    id: root

    required property Engine engine
    required property RecordReaderModel reader

    function tr(pair: string): string {
        return root.reader.text(pair, root.engine.uiLang)
    }
    function confirmRegenerate(): void {
        regenerate.open()
    }
    function confirmRetell(): void {
        retell.open()
    }

    // A question with Cancel and one button that goes ahead.
    component Confirmation: WindowDialog {
        id: confirmation

        required property string message
        required property string goText
        required property string goName

        width: 460
        contentItem: Label {
            wrapMode: Text.Wrap
            text: confirmation.message
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: confirmation.objectName + "-cancel"
                text: root.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            AccentButton {
                objectName: confirmation.goName
                text: confirmation.goText
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    Confirmation {
        id: regenerate
        objectName: "reader-regenerate-confirm"
        title: root.tr("重新生成笔记和问答？ / Regenerate the notes and Q&A?")
        message: root.tr("笔记、大纲和问答会按转写重新写一遍，替换现在的内容，包括你手动改过的地方。转写不变。 / The notes, outline and Q&A are written again from the transcript and replace what is there now, your own edits included. The transcript stays as it is.")
        goText: root.tr("重新生成 / Regenerate")
        goName: "reader-regenerate-ok"
        onAccepted: root.reader.regenerate()
    }

    WindowDialog {
        id: failure
        objectName: "reader-regenerate-failed"
        readonly property bool wanted: failure.message.text !== ""
        readonly property InterfaceText message: InterfaceText {
            engine: root.engine
            wording: root.reader.regenerationFailure
        }
        width: 420
        onWantedChanged: failure.wanted ? failure.open() : failure.close()
        title: root.tr("没能重新生成 / The notes could not be regenerated")
        contentItem: Label {
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: failure.message.text
        }
        footer: DialogButtonBox {
            PushButton {
                objectName: "reader-regenerate-failed-ok"
                text: root.tr("好 / OK")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onClosed: root.reader.dismissRegenerationFailure()
    }

    Confirmation {
        id: retell
        objectName: "reader-retell-confirm"
        title: root.tr("按录音重新分辨说话人？ / Tell the speakers apart again from the recording?")
        message: root.tr("每一句是谁说的会按录音重新判断，文字不变。你起的名字留在各自的声音上；同一个名字下如果有几个人，其余的人标为 S1、S2…，之后可以改名。需要几分钟。 / Who said each line is worked out again from the recording; the text stays as it is. Names you gave stay with their voices; where several people were under one name, the others become S1, S2… for you to name. This takes a few minutes.")
        goText: root.tr("开始 / Start")
        goName: "reader-retell-start"
        onAccepted: root.reader.retellSpeakers()
    }

    WindowDialog {
        id: retellResult
        objectName: "reader-retell-result"
        readonly property bool wanted: root.reader.hasRetellResult
        width: 460
        onWantedChanged: retellResult.wanted ? retellResult.open() : retellResult.close()
        title: root.reader.retellTitle
        contentItem: Label {
            objectName: "reader-retell-message"
            visible: root.reader.retellMessage !== ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.reader.retellMessage
        }
        // Undo shows only for some outcomes: a plain row, since the button box does not lay
        // out a button that appears later.
        footer: Pane {
            padding: 6
            background: null
            contentItem: RowLayout {
                spacing: 6
                Item {
                    Layout.fillWidth: true
                }
                PushButton {
                    objectName: "reader-retell-undo"
                    visible: root.reader.retellOffersUndo
                    text: root.tr("撤销 / Undo")
                    onClicked: {
                        root.reader.undoRetell();
                        retellResult.close();
                    }
                }
                AccentButton {
                    objectName: "reader-retell-ok"
                    text: root.tr("好 / OK")
                    onClicked: retellResult.close()
                }
            }
        }
        onClosed: root.reader.dismissRetellResult()
    }

    SheetDialog {
        objectName: "reader-replace-sheet"
        padding: 0
        visible: root.reader.replacing
        closePolicy: Popup.NoAutoClose
        Loader {
            active: root.reader.replacing
            sourceComponent: RecordReplaceView {
                reader: root.reader
            }
        }
    }

    // The notes and Q&A are edited in the knowledge pane's file editor, whose module builds on
    // this one: the editor is made by its name while the reader asks for it.
    property var notesEditor: null

    function openNotesEditor(): void {
        const component = Qt.createComponent("Pelnor.Knowledge", "KbFileEditorDialog")
        root.notesEditor = component.status === Component.Ready ? component.createObject(root, {
            engine: root.engine,
            fileName: root.reader.name,
            fileProject: root.reader.project,
            shown: false
        }) : null
        if (!root.notesEditor) {
            console.error("[record] the file editor could not be made: " + component.errorString())
            root.reader.editing = false
            return
        }
        root.notesEditor.shown = true
    }

    Connections {
        target: root.reader
        function onEditingChanged(): void {
            if (root.reader.editing && !root.notesEditor)
                root.openNotesEditor()
        }
    }
    Connections {
        target: root.notesEditor
        ignoreUnknownSignals: true
        function onFinished(): void {
            root.notesEditor.destroy()
            root.notesEditor = null
            root.reader.editing = false
        }
    }

    Loader {
        objectName: "reader-import"
        active: root.reader.recognizing
        sourceComponent: ImportSheetDialog {
            id: importSheet
            engine: root.engine
            visible: true
            onVisibleChanged: {
                if (!importSheet.visible)
                    root.reader.closeRecognizing();
            }
        }
    }
}
