pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Records
import Pelnor.Start
import Pelnor.Controls

// The end-of-session form: the title, times, place and project the session is saved with,
// the transcript copied or exported so far, and Keep going, Discard or Save.
Pane {
    id: root

    required property Engine engine
    // The form is done; its window closes.
    signal done()

    readonly property EndSession form: EndSession {
        engine: root.engine
        onDone: root.done()
    }

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr headingText: Tr { source: "结束会议 / End session" }
    readonly property Tr titleText: Tr { source: "会议名 / Title" }
    readonly property Tr startText: Tr { source: "开始 / Start" }
    readonly property Tr endText: Tr { source: "结束 / End" }
    readonly property Tr locationText: Tr { source: "地点 / Location" }
    readonly property Tr optionalText: Tr { source: "可留空 / optional" }
    readonly property Tr projectText: Tr { source: "存入项目 / Project" }
    readonly property Tr keepGoingText: Tr { source: "继续会议 / Keep going" }
    readonly property Tr copyText: Tr { source: "复制转写 / Copy transcript" }
    readonly property Tr copiedText: Tr { source: "已复制 / Copied" }
    readonly property Tr copyTipText: Tr { source: "把转写文本复制到剪贴板 / Copy the transcript text to the clipboard" }
    readonly property Tr discardText: Tr { source: "不保存 / Discard" }
    readonly property Tr saveText: Tr { source: "保存 / Save" }

    padding: 20
    implicitWidth: 500 + 2 * root.padding

    ColumnLayout {
        width: 500
        spacing: 12

        Label {
            objectName: "end-heading"
            Layout.alignment: Qt.AlignHCenter
            text: root.headingText.text
            font.pixelSize: 20
            font.bold: true
        }

        Frame {
            Layout.fillWidth: true
            enabled: !root.form.finishing

            GridLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                columns: 2
                columnSpacing: 12
                rowSpacing: 8

                Label {
                    text: root.titleText.text
                }
                FramedTextField {
                    id: titleField
                    objectName: "end-title"
                    Layout.fillWidth: true
                    text: root.form.title
                    placeholderText: root.form.titlePlaceholder
                    Accessible.name: root.titleText.text
                    onTextEdited: root.form.title = titleField.text
                }
                Label {
                    text: root.startText.text
                }
                FramedTextField {
                    id: startField
                    objectName: "end-start"
                    Layout.fillWidth: true
                    text: root.form.startText
                    inputMask: "9999-99-99 99:99"
                    Accessible.name: root.startText.text
                    onEditingFinished: {
                        root.form.startText = startField.text
                        startField.text = Qt.binding(() => root.form.startText)
                    }
                }
                Label {
                    text: root.endText.text
                }
                FramedTextField {
                    id: endField
                    objectName: "end-end"
                    Layout.fillWidth: true
                    text: root.form.endText
                    inputMask: "9999-99-99 99:99"
                    Accessible.name: root.endText.text
                    onEditingFinished: {
                        root.form.endText = endField.text
                        endField.text = Qt.binding(() => root.form.endText)
                    }
                }
                Label {
                    text: root.locationText.text
                }
                FramedTextField {
                    id: locationField
                    objectName: "end-location"
                    Layout.fillWidth: true
                    text: root.form.location
                    placeholderText: root.optionalText.text
                    Accessible.name: root.locationText.text
                    onTextEdited: root.form.location = locationField.text
                }
                Label {
                    text: root.projectText.text
                }
                FramedComboBox {
                    id: projectPicker
                    objectName: "end-project"
                    Layout.fillWidth: true
                    model: root.form.projects
                    currentIndex: root.form.projectIndex
                    Accessible.name: root.projectText.text
                    onActivated: index => root.form.project = root.form.projects[index]
                }
            }
        }

        Spinner {
            objectName: "end-preparing"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            visible: root.form.preparing
            running: visible
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PushButton {
                objectName: "end-keep-going"
                text: root.keepGoingText.text
                onClicked: root.form.keepGoing()
            }
            PushButton {
                id: copyButton
                objectName: "end-copy"
                text: root.form.copied ? root.copiedText.text : root.copyText.text
                enabled: root.form.hasTranscript
                ToolTip.visible: copyButton.hovered
                ToolTip.delay: 600
                ToolTip.text: root.copyTipText.text
                onClicked: root.form.copyTranscript()
            }
            ExportMenu {
                engine: root.engine
                source: root.form
            }
            Item {
                Layout.fillWidth: true
            }
            DestructiveButton {
                objectName: "end-discard"
                text: root.discardText.text
                enabled: !root.form.finishing
                onClicked: root.form.discard()
            }
            AccentButton {
                objectName: "end-save"
                text: root.saveText.text
                enabled: !root.form.finishing
                onClicked: root.form.save()
            }
        }
    }
}
