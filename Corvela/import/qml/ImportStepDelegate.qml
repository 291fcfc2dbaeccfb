pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Import
import Pelnor.Controls

// One step of the import's progress: the state icon (a spinner while it runs, a tick once
// done, an open circle while ahead), the title, the detail, and under the running or finished
// recognition and the running translation and notes, their live preview.
ColumnLayout {
    id: root

    required property ImportProgressPage page
    required property int index
    required property string step
    required property string title
    required property int stepState
    required property string detail

    readonly property bool running: root.stepState === 1
    readonly property color boxColor: Qt.alpha(root.palette.placeholderText, 0.08)

    objectName: "import-step-" + root.step
    spacing: 8
    Accessible.role: Accessible.ListItem
    Accessible.name: root.title + (root.detail !== "" ? ", " + root.detail : "")

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Item {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18

            Spinner {
                anchors.fill: parent
                padding: 0
                visible: root.running
                running: visible
            }
            IconImage {
                objectName: "import-step-icon-" + root.step
                anchors.centerIn: parent
                visible: !root.running
                source: root.stepState === 2 ? "../icons/step-done.svg" : "../icons/step-open.svg"
                // The done mark keeps its green; the open ring is a symbol.
                color: root.stepState === 2 ? "transparent" : root.palette.placeholderText
                sourceSize: Qt.size(16, 16)
            }
        }
        Label {
            objectName: "import-step-title-" + root.step
            text: root.title
            font.weight: root.running ? Font.DemiBold : Font.Normal
            color: root.stepState === 0 ? root.palette.placeholderText : root.palette.windowText
        }
        // The detail takes the rest of the row, at its trailing end.
        Label {
            objectName: "import-step-detail-" + root.step
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: root.detail
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 11
            color: root.palette.placeholderText
        }
    }

    // Recognition: the share of the file recognized and the last lines heard.
    FramedProgressBar {
        objectName: root.step === "transcribing" ? "import-recognition-bar" : ""
        Layout.fillWidth: true
        Layout.leftMargin: 28
        visible: root.step === "transcribing" && root.page.showsRecognitionBar
        from: 0
        to: Math.max(root.page.duration, 0.001)
        value: root.page.recognized
    }
    Rectangle {
        objectName: root.step === "transcribing" ? "import-recognition-preview" : ""
        Layout.fillWidth: true
        Layout.leftMargin: 28
        visible: root.step === "transcribing" && root.page.showsRecognitionBox
        implicitHeight: previewColumn.implicitHeight + 20
        radius: 8
        color: root.boxColor

        ColumnLayout {
            id: previewColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 3

            Repeater {
                model: root.page.previewLines

                delegate: Label {
                    required property string modelData
                    required property int index
                    objectName: "import-preview-line-" + index
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Label {
                objectName: "import-preview-partial"
                Layout.fillWidth: true
                visible: root.page.partial !== ""
                text: root.page.partial
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: root.palette.placeholderText
            }
        }
    }

    // Translation: lines translated of those to translate.
    FramedProgressBar {
        objectName: root.step === "translating" ? "import-translation-bar" : ""
        Layout.fillWidth: true
        Layout.leftMargin: 28
        visible: root.step === "translating" && root.page.showsTranslationBar
        from: 0
        to: Math.max(root.page.toTranslate, 1)
        value: root.page.translated
    }

    // Notes: the end of what has been written so far.
    Rectangle {
        objectName: root.step === "notes" ? "import-notes-preview" : ""
        Layout.fillWidth: true
        Layout.leftMargin: 28
        visible: root.step === "notes" && root.page.notesPreview !== ""
        implicitHeight: notesLabel.implicitHeight + 20
        radius: 8
        color: root.boxColor

        Label {
            id: notesLabel
            x: 10
            y: 10
            width: parent.width - 20
            text: root.page.notesPreview
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
            font.pixelSize: 11
            color: root.palette.placeholderText
        }
    }
}
