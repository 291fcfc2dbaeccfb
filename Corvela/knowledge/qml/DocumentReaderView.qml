pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Reader
import Pelnor.Knowledge

// One document of the knowledge base as a read-only page under its title, the folders it
// lies in and the Edit button; the editor opens as a sheet over it, and the page is built
// again from the file each time the sheet goes away.
Page {
    id: root

    required property Engine engine
    required property string project
    required property string name

    readonly property DocumentReader reader: DocumentReader {
        engine: root.engine
        project: root.project
        name: root.name
    }

    objectName: "document-reader"
    implicitWidth: 820
    implicitHeight: 640
    background: Rectangle {
        color: root.palette.window
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                spacing: 1

                Label {
                    objectName: "document-title"
                    Layout.fillWidth: true
                    text: root.reader.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.bold: true
                    font.pixelSize: 15
                }
                Label {
                    objectName: "document-subtitle"
                    Layout.fillWidth: true
                    visible: root.reader.subtitle !== ""
                    text: root.reader.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: root.palette.placeholderText
                    font.pixelSize: 12
                }
            }
            ToolButton {
                id: editButton
                objectName: "document-edit"
                text: root.reader.editText
                icon.source: "../icons/pencil.svg"
                icon.color: root.palette.buttonText
                display: AbstractButton.TextBesideIcon
                Accessible.name: root.reader.editText
                ToolTip.visible: editButton.hovered
                ToolTip.delay: 600
                ToolTip.text: root.reader.editHelp
                onClicked: root.reader.edit()
            }
        }
    }

    // One page per version: a new version throws the old page away and reads the file again.
    Repeater {
        model: [root.reader.version]

        DocumentPage {
            required property int modelData
            anchors.fill: parent
            engine: root.engine
            project: root.project
            name: root.name
        }
    }

    KbFileEditorDialog {
        parent: Overlay.overlay
        engine: root.engine
        fileName: root.name
        fileProject: root.project
        shown: root.reader.editing
        onClosed: root.reader.editorClosed()
    }
}
