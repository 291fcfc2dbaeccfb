pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Knowledge

// The start screen's vocabulary row for one project: the book symbol over "Vocabulary" and
// the global and project counts, the badge of the AI suggestions when there are any, and the
// chevron; a click anywhere on it emits `open`, and the start screen opens the editor.
ItemDelegate {
    id: root

    required property Engine engine
    required property string project

    signal open()

    readonly property VocabularyRowModel row: VocabularyRowModel {
        engine: root.engine
        project: root.project
    }

    objectName: "vocabulary-row"
    Accessible.role: Accessible.Button
    Accessible.name: root.row.title
    Accessible.description: root.row.counts
    leftPadding: 12
    rightPadding: 12
    onClicked: root.open()

    contentItem: RowLayout {
        spacing: 8

        SymbolIcon {
            source: "../icons/book-closed.svg"
            tint: root.palette.highlight
            size: 18
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: root.row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Label {
                objectName: "vocabulary-row-counts"
                Layout.fillWidth: true
                text: root.row.counts
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
        }
        Label {
            objectName: "vocabulary-row-badge"
            visible: root.row.badge !== ""
            text: root.row.badge
            textFormat: Text.PlainText
            leftPadding: 8
            rightPadding: 8
            topPadding: 3
            bottomPadding: 3
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: root.palette.highlight
            background: Rectangle {
                radius: height / 2
                color: Qt.alpha(root.palette.highlight, 0.15)
            }
        }
        SymbolIcon {
            source: "../icons/chevron-right.svg"
            size: 12
            opacity: 0.6
        }
    }
}
