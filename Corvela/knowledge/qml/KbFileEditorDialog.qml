pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Records
import Pelnor.Import
import Pelnor.Knowledge
import Pelnor.Controls

// The editor of one knowledge-base file as a sheet: the file's name and project, the record's
// actions (notes written again, the recording recognized again, after the meeting, export)
// and the file manager's button over the text in a monospaced editor, the footer's status
// with Cancel and Save. Unsaved text is dropped only after the user says so; saving indexes
// the file again. Open while `shown`; `finished` tells the host it closed.
SheetDialog {
    id: sheet

    required property Engine engine
    required property string fileName
    required property string fileProject
    required property bool shown

    signal finished()

    readonly property KbFileEditor editor: KbFileEditor {
        engine: sheet.engine
        fileName: sheet.fileName
        fileProject: sheet.fileProject
        onClosed: {
            sheet.close()
            sheet.finished()
        }
    }

    function tr(pair: string): string {
        return sheet.editor.text(pair, sheet.engine.uiLang)
    }

    objectName: "kb-file-editor"
    width: Math.max(560, Math.min(720, (sheet.parent ? sheet.parent.width : 720) - 40))
    height: Math.max(420, Math.min(600, (sheet.parent ? sheet.parent.height : 600) - 40))
    padding: 0
    closePolicy: Popup.NoAutoClose
    // The file's name and project may follow the host's state after `shown` does: the
    // file is read once they all settled.
    onShownChanged: sheet.shown ? Qt.callLater(sheet.begin) : sheet.close()

    function begin(): void {
        if (!sheet.shown)
            return
        sheet.editor.load()
        sheet.open()
        textArea.forceActiveFocus()
    }

    header: RowLayout {
        spacing: 8

        SymbolIcon {
            Layout.leftMargin: 12
            Layout.topMargin: 12
            source: "../icons/doc-rich.svg"
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 2

            Label {
                objectName: "kb-file-editor-title"
                Layout.fillWidth: true
                text: sheet.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                text: sheet.editor.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: sheet.palette.placeholderText
                font.pixelSize: 12
            }
        }
        Spinner {
            objectName: "kb-file-editor-regenerating"
            Layout.topMargin: 12
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            visible: sheet.editor.regenerating
            running: sheet.editor.regenerating
        }
        Label {
            objectName: "kb-file-editor-regeneration-status"
            Layout.topMargin: 12
            Layout.maximumWidth: 220
            visible: sheet.editor.regenerating && sheet.editor.regenerationStatus !== ""
            text: sheet.editor.regenerationStatus
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: sheet.palette.placeholderText
            font.pixelSize: 12
        }
        IconButton {
            objectName: "kb-file-editor-regenerate"
            Layout.topMargin: 12
            visible: !sheet.editor.regenerating && sheet.editor.showsRegenerate
            enabled: sheet.editor.canRegenerate
            source: "../icons/arrow-clockwise.svg"
            tint: sheet.palette.placeholderText
            name: sheet.tr("重新生成笔记 / Regenerate notes")
            tip: sheet.tr("用转写重新生成笔记（AI 输出乱码时用） / Write the notes again from the transcript (when the model produced garbage)")
            onClicked: sheet.editor.regenerate()
        }
        IconButton {
            objectName: "record-recognize-again"
            Layout.topMargin: 12
            visible: sheet.editor.showsRecognizeAgain
            enabled: sheet.editor.canRecognizeAgain
            source: "../icons/waveform-search.svg"
            tint: sheet.palette.placeholderText
            name: sheet.tr("按录音重新识别 / Recognize again from the recording")
            tip: sheet.tr("用保留的录音重新识别。转写会被替换，笔记和问答可一并重写 / Recognize the kept recording again. The transcript is replaced, and the notes and Q&A can be written again with it")
            onClicked: sheet.editor.recognizeAgain()
        }
        AfterMeetingButton {
            Layout.topMargin: 12
            editor: sheet.editor
        }
        ExportMenu {
            objectName: "kb-file-editor-export"
            Layout.topMargin: 12
            Layout.preferredWidth: 28
            engine: sheet.engine
            source: KbFileRecordSource {
                engine: sheet.engine
                fileProject: sheet.fileProject
                fileName: sheet.fileName
            }
            fileProject: sheet.fileProject
            fileName: sheet.fileName
            compact: true
            flat: true
            icon.color: sheet.palette.placeholderText
        }
        IconButton {
            objectName: "kb-file-editor-reveal"
            Layout.rightMargin: 12
            Layout.topMargin: 12
            source: "../icons/folder.svg"
            tint: sheet.palette.placeholderText
            name: sheet.tr("在文件管理器中显示 / Show in the file manager")
            tip: sheet.tr("在文件管理器中显示 / Show in the file manager")
            onClicked: sheet.editor.reveal()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 1
            color: sheet.palette.mid
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true

            TextArea {
                id: textArea
                objectName: "kb-file-editor-text"
                Accessible.name: sheet.fileName
                padding: 8
                font.family: "monospace"
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                background: null
                enabled: !sheet.editor.beingRecognized
                text: sheet.editor.recordText
                onTextChanged: sheet.editor.recordText = textArea.text
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: sheet.palette.mid
        }
    }

    footer: RowLayout {
        spacing: 8

        Label {
            objectName: "kb-file-editor-status"
            Layout.fillWidth: true
            Layout.margins: 12
            text: sheet.editor.footerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 12
            color: sheet.editor.footerKind === "error" ? "red"
                 : sheet.editor.footerKind === "notice" ? "green"
                 : sheet.palette.placeholderText
            opacity: sheet.editor.footerKind === "hint" ? 0.75 : 1
        }
        PushButton {
            objectName: "kb-file-editor-cancel"
            Layout.bottomMargin: 12
            Layout.topMargin: 12
            text: sheet.tr("取消 / Cancel")
            onClicked: sheet.editor.cancel()
        }
        AccentButton {
            objectName: "kb-file-editor-save"
            Layout.margins: 12
            enabled: sheet.editor.canSave
            text: sheet.tr("保存 / Save")
            onClicked: sheet.editor.save()
        }
    }

    Shortcut {
        sequences: [StandardKey.Save]
        enabled: sheet.opened && sheet.editor.canSave
        onActivated: sheet.editor.save()
    }
    Shortcut {
        sequence: "Escape"
        enabled: sheet.opened && !sheet.editor.confirmDiscard
        onActivated: sheet.editor.cancel()
    }

    // The import sheet of a re-recognition, while the editor asks for it.
    Loader {
        objectName: "kb-file-editor-import"
        active: sheet.editor.recognizing
        sourceComponent: ImportSheetDialog {
            engine: sheet.engine
            visible: true
            onVisibleChanged: {
                if (!visible)
                    sheet.editor.importSheetClosed()
            }
        }
    }

    WindowDialog {
        id: discard
        objectName: "kb-file-editor-discard"
        // A user's close leaves the state to its handler, so the dialog is not bound to it.
        readonly property bool wanted: sheet.editor.confirmDiscard
        onWantedChanged: {
            if (!discard.wanted) {
                discard.close();
                return;
            }
            // A quit from the tray asks here: the window comes forward with the question.
            const window = sheet.contentItem.Window.window;
            if (window) {
                window.show();
                window.raise();
                window.requestActivate();
            }
            discard.open();
        }
        title: sheet.tr("放弃修改？ / Discard changes?")
        onRejected: sheet.editor.keepEditing()
        onAccepted: sheet.editor.discard()
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "kb-file-editor-discard-confirm"
                text: sheet.tr("放弃 / Discard")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: discard.accept()
            }
            PushButton {
                objectName: "kb-file-editor-keep-editing"
                text: sheet.tr("继续编辑 / Keep editing")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
