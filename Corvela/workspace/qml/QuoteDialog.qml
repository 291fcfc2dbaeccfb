pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Workspace
import Pelnor.Controls

// What was said around a moment of the meeting: the line spoken nearest to it, highlighted,
// with up to two lines on each side, each with its time and translation. Open while the
// controller holds a quote; Close, Escape or a click outside lets it go.
SheetDialog {
    id: root

    required property Engine engine

    readonly property QuoteSheet sheet: QuoteSheet {
        engine: root.engine
    }

    objectName: "quote-sheet"
    width: Math.min(520, Math.max(420, (parent?.width ?? 520) - 24))
    height: Math.min(360, Math.max(260, (parent?.height ?? 360) - 24))
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // A user's close leaves the state to its handler, so the dialog is not bound to it.
    readonly property bool wanted: root.sheet.shown
    onWantedChanged: root.wanted ? root.open() : root.close()
    Component.onCompleted: {
        if (root.wanted) {
            root.open();
        }
    }
    onClosed: root.sheet.dismiss()

    header: RowLayout {
        spacing: 8

        Label {
            objectName: "quote-title"
            Layout.leftMargin: 16
            Layout.topMargin: 12
            text: root.sheet.title
            textFormat: Text.PlainText
            font.pointSize: appFont.font.pointSize + 2
            font.weight: Font.DemiBold
        }
        Item {
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "quote-close"
            Layout.rightMargin: 16
            Layout.topMargin: 12
            text: root.sheet.closeText
            Accessible.name: root.sheet.closeText
            onClicked: root.close()
        }
    }

    ListView {
        id: lines
        objectName: "quote-lines"
        anchors.fill: parent
        clip: true
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: root.sheet.lines
        onCountChanged: {
            if (root.sheet.targetRow >= 0) {
                lines.positionViewAtIndex(root.sheet.targetRow, ListView.Contain);
            }
        }

        delegate: Rectangle {
            id: line
            required property int index
            required property string time
            required property string text
            required property string translation
            required property bool target

            objectName: "quote-line-" + line.index
            width: lines.width - 12
            implicitHeight: column.implicitHeight + 16
            radius: 8
            color: line.target ? Qt.alpha(line.palette.highlight, 0.12) : "transparent"
            Accessible.role: Accessible.ListItem
            Accessible.name: line.time + " " + line.text

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: 8
                spacing: 2

                Label {
                    text: line.time
                    textFormat: Text.PlainText
                    font.pointSize: appFont.font.pointSize - 2
                    font.features: ({"tnum": 1})
                    color: line.palette.placeholderText
                }
                TextEdit {
                    objectName: "quote-text-" + line.index
                    Layout.fillWidth: true
                    text: line.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: appFont.font.family
                    font.bold: line.target
                    color: line.palette.text
                    selectionColor: line.palette.highlight
                    selectedTextColor: line.palette.highlightedText
                }
                TextEdit {
                    objectName: "quote-translation-" + line.index
                    visible: line.translation !== ""
                    Layout.fillWidth: true
                    text: line.translation
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: appFont.font.family
                    font.pointSize: appFont.font.pointSize - 1
                    color: line.palette.placeholderText
                    selectionColor: line.palette.highlight
                    selectedTextColor: line.palette.highlightedText
                }
            }
        }
    }

    // The application's font, which the smaller and larger texts are sized from.
    FontMetrics {
        id: appFont
    }
}
