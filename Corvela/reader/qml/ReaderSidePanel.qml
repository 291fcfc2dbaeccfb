pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Reader

// The reader's side panel: the picker between the outline and the questions with the copy of
// the list shown, then that list.
Rectangle {
    id: root

    required property RecordReaderModel reader
    readonly property ReaderPanelModel panel: ReaderPanelModel {
        reader: root.reader
    }
    readonly property string lang: root.reader.engine ? root.reader.engine.uiLang : ""

    objectName: "reader-side"
    color: root.palette.base

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 8

            TabBar {
                id: sides
                objectName: "reader-side-picker"
                Layout.fillWidth: true
                TabButton {
                    objectName: "side-outline"
                    text: root.reader.text("大纲 / Outline", root.lang)
                    onClicked: root.reader.side = "outline"
                }
                TabButton {
                    objectName: "side-questions"
                    text: root.reader.text("问题 / Questions", root.lang)
                    onClicked: root.reader.side = "questions"
                }
            }
            Binding {
                target: sides
                property: "currentIndex"
                value: root.reader.side === "questions" ? 1 : 0
            }
            CopyButton {
                objectName: "panel-copy"
                iconOnly: true
                enabled: root.panel.canCopy
                title: root.panel.copyTitle
                uiLang: root.lang
                provide: () => root.reader.panelText()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: root.palette.mid
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.reader.loaded

            // Each list is made when it first shows, and kept so that it keeps its place.
            Loader {
                anchors.fill: parent
                visible: root.reader.side !== "questions"
                active: visible
                onLoaded: active = true
                sourceComponent: OutlineList {
                    panel: root.panel
                    reader: root.reader
                }
            }
            Loader {
                anchors.fill: parent
                visible: root.reader.side === "questions"
                active: visible
                onLoaded: active = true
                sourceComponent: QuestionList {
                    panel: root.panel
                    reader: root.reader
                }
            }
        }
    }
}
