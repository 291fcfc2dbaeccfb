pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library

// One full-text hit: the record's title, the speaker, whether it lies in the transcript or the
// notes, and the matching line with the search text marked.
ItemDelegate {
    id: row

    required property MainWindow window
    required property int index
    required property string title
    required property string speaker
    required property string place
    required property string markedText
    required property string before
    required property string after

    // By its place in the list, which the delegate follows as the hits change.
    objectName: "hit-" + row.index
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title
    leftPadding: 16
    rightPadding: 16
    onClicked: row.window.openHit(row.index)

    contentItem: ColumnLayout {
        spacing: 3

        RowLayout {
            spacing: 6

            Label {
                text: row.title
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 12
                elide: Text.ElideRight
                Layout.maximumWidth: 360
            }
            Label {
                visible: row.speaker !== ""
                text: row.speaker
                textFormat: Text.PlainText
                color: row.palette.highlight
                font.pixelSize: 11
            }
            Label {
                text: row.place
                color: row.palette.placeholderText
                font.pixelSize: 11
            }
        }
        // The lines around the hit, so the user sees what it answers.
        Label {
            objectName: row.objectName + "-before"
            Layout.fillWidth: true
            visible: row.before !== ""
            text: row.before
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: row.palette.placeholderText
        }
        Label {
            objectName: row.objectName + "-text"
            Layout.fillWidth: true
            // Escaped by the model: the hit's own text stays text, only the search is marked.
            text: row.markedText
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Label {
            objectName: row.objectName + "-after"
            Layout.fillWidth: true
            visible: row.after !== ""
            text: row.after
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: row.palette.placeholderText
        }
    }
}
