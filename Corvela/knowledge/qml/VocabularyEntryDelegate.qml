pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Knowledge

// One entry of the vocabulary editor: its term, its misheard forms and its note, and the
// buttons of its section (accept, edit and dismiss a suggestion; edit and delete a confirmed
// entry).
Control {
    id: row

    required property VocabularyEditor editor
    required property int index
    required property string term
    required property string misheard
    required property string note
    required property bool suggested

    readonly property string uiLang: row.editor.engine.uiLang

    function label(zh: string, en: string): string {
        return row.editor.termLabel(zh, en, row.term, row.uiLang)
    }

    objectName: (row.suggested ? "vocabulary-suggestion-" : "vocabulary-entry-") + row.term
    Accessible.role: Accessible.ListItem
    Accessible.name: row.term
    topPadding: 2
    bottomPadding: 2

    contentItem: RowLayout {
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.term
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                visible: row.misheard !== ""
                text: row.misheard
                textFormat: Text.PlainText
                color: row.palette.placeholderText
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                visible: row.note !== ""
                text: row.note
                textFormat: Text.PlainText
                color: row.palette.placeholderText
                opacity: 0.75
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 10

            IconButton {
                objectName: "vocabulary-accept-" + row.term
                visible: row.suggested
                source: "../icons/checkmark.svg"
                tint: "green"
                name: row.label("采纳「%@」", "Accept %@")
                tip: row.editor.text("采纳 / Accept", row.uiLang)
                onClicked: row.editor.accept(row.term)
            }
            IconButton {
                objectName: "vocabulary-edit-" + row.term
                source: "../icons/pencil.svg"
                tint: row.palette.highlight
                name: row.suggested ? row.label("修改后采纳「%@」", "Edit and accept %@")
                                    : row.label("修改「%@」", "Edit %@")
                tip: row.suggested ? row.editor.text("修改后采纳 / Edit, then accept", row.uiLang)
                                   : row.editor.text("修改 / Edit", row.uiLang)
                onClicked: row.editor.edit(row.term)
            }
            IconButton {
                objectName: "vocabulary-dismiss-" + row.term
                visible: row.suggested
                source: "../icons/xmark.svg"
                tint: row.palette.placeholderText
                name: row.label("忽略「%@」", "Dismiss %@")
                tip: row.editor.text("忽略 / Dismiss", row.uiLang)
                onClicked: row.editor.dismiss(row.term)
            }
            IconButton {
                objectName: "vocabulary-delete-" + row.term
                visible: !row.suggested
                source: "../icons/trash.svg"
                tint: row.palette.placeholderText
                name: row.label("删除「%@」", "Delete %@")
                tip: row.editor.text("删除 / Delete", row.uiLang)
                onClicked: row.editor.remove(row.term)
            }
        }
    }
}
