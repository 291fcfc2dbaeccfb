pragma ComponentBehavior: Bound

import QtQuick

// A transcript line's text in the body size and, when it has one, its translation below in
// the secondary colour; selectable when a click on the line does nothing else.
Item {
    id: root

    required property string text
    required property string translation
    property bool selectable: true

    implicitHeight: lines.implicitHeight

    Column {
        id: lines
        width: root.width
        spacing: 3

        TextEdit {
            width: root.width
            text: root.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: root.selectable
            wrapMode: TextEdit.Wrap
            font.pointSize: 11
            color: root.palette.text
            selectionColor: root.palette.highlight
            selectedTextColor: root.palette.highlightedText
        }
        TextEdit {
            width: root.width
            visible: root.translation !== ""
            text: root.translation
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: root.selectable
            wrapMode: TextEdit.Wrap
            font.pointSize: 10
            color: root.palette.placeholderText
            selectionColor: root.palette.highlight
            selectedTextColor: root.palette.highlightedText
        }
    }
}
