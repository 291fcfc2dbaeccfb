pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Import
import Pelnor.Languages
import Pelnor.Session

// The import sheet's body once the run has started: the steps of the run in order, then how
// it ended, the decoder's note and the status line. It only shows the pipeline's state.
ScrollView {
    id: root

    required property ImportProgressPage page
    required property Engine engine

    readonly property InterfaceText closingText: InterfaceText {
        engine: root.engine
        wording: root.page.closingText
    }
    readonly property InterfaceText decodeNote: InterfaceText {
        engine: root.engine
        wording: root.page.decodeNote
    }
    readonly property InterfaceText statusLine: InterfaceText {
        engine: root.engine
        wording: root.page.statusLine
    }

    objectName: "import-progress"
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        x: 20
        y: 20
        width: root.availableWidth - 40
        spacing: 14

        Repeater {
            model: root.page.steps

            delegate: ImportStepDelegate {
                page: root.page
                Layout.fillWidth: true
            }
        }

        RowLayout {
            objectName: "import-closing"
            Layout.fillWidth: true
            visible: root.page.closingKind !== ""
            spacing: 10

            // In the steps' icon column, the text on their titles' edge.
            Item {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18

                IconImage {
                    anchors.centerIn: parent
                    source: root.page.closingKind === "done" ? "../icons/step-done.svg"
                          : root.page.closingKind === "failed" ? "../icons/failed.svg"
                          : root.page.closingKind === "kept" ? "../icons/note.svg"
                          : "../icons/cancelled.svg"
                    // The other marks keep their colours; the cancelled one is a symbol.
                    color: root.page.closingKind === "cancelled" ? root.palette.placeholderText
                                                                  : "transparent"
                    sourceSize: Qt.size(16, 16)
                }
            }
            Label {
                objectName: "import-closing-text"
                Layout.fillWidth: true
                text: root.closingText.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.page.closingKind === "cancelled" ? root.palette.placeholderText
                                                             : root.palette.windowText
            }
        }

        RowLayout {
            objectName: "import-decode-note"
            Layout.fillWidth: true
            visible: root.decodeNote.text !== ""
            spacing: 10

            Item {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18

                Image {
                    anchors.centerIn: parent
                    source: "../icons/note.svg"
                    sourceSize: Qt.size(14, 14)
                }
            }
            Label {
                Layout.fillWidth: true
                text: root.decodeNote.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
            }
        }

        Label {
            objectName: "import-status-line"
            Layout.fillWidth: true
            visible: root.statusLine.text !== ""
            text: root.statusLine.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: root.palette.placeholderText
        }

        Item {
            Layout.preferredHeight: 20
        }
    }
}
