pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Knowledge
import Pelnor.Controls

// The vocabulary editor of one project or of the global list: the confirmed entries and the
// model's suggestions with their buttons, the entry editor, the model's extraction, the
// rewriting of saved records and the raw file's editor. Embedded in the main window it shows
// no title row; as a sheet it has its title row with Done and a fixed size.
Pane {
    id: root

    required property Engine engine
    property string project: ""
    property string scope: "project"
    property bool embedded: false
    property bool lockScope: false

    // Done: the host closes the sheet.
    signal done()

    readonly property VocabularyEditor editor: VocabularyEditor {
        engine: root.engine
        project: root.project
        scope: root.scope
        embedded: root.embedded
        lockScope: root.lockScope
    }
    readonly property bool projectScope: root.editor.scope === "project"

    function tr(pair: string): string {
        return root.editor.text(pair, root.engine.uiLang)
    }

    objectName: "vocabulary-view"
    padding: 0
    implicitWidth: root.embedded ? 600 : 520
    implicitHeight: root.embedded ? 700 : 620

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 10
            spacing: 10

            RowLayout {
                visible: !root.embedded
                Layout.fillWidth: true

                Label {
                    text: root.tr("词表 / Vocabulary")
                    font.pixelSize: 18
                    font.bold: true
                }
                Item {
                    Layout.fillWidth: true
                }
                AccentButton {
                    objectName: "vocabulary-done"
                    text: root.tr("完成 / Done")
                    onClicked: root.done()
                }
            }
            TabBar {
                id: scopes
                objectName: "vocabulary-scope"
                visible: !root.editor.lockScope
                Layout.fillWidth: true
                currentIndex: root.projectScope ? 0 : 1

                TabButton {
                    objectName: "vocabulary-scope-project"
                    text: root.tr("项目词表 / Project")
                    onClicked: root.editor.scope = "project"
                }
                TabButton {
                    objectName: "vocabulary-scope-global"
                    text: root.editor.globalSegment
                    onClicked: root.editor.scope = "global"
                }
            }
            RowLayout {
                visible: !root.embedded && root.projectScope
                Layout.fillWidth: true
                spacing: 8

                Label {
                    text: root.tr("项目 / Project")
                }
                FramedComboBox {
                    id: projectPicker
                    objectName: "vocabulary-project"
                    Layout.fillWidth: true
                    Accessible.name: root.tr("项目 / Project")
                    model: root.editor.projects
                    currentIndex: root.editor.projects.indexOf(root.editor.project)
                    onActivated: index => root.editor.project = root.editor.projects[index]
                }
            }
            Label {
                objectName: "vocabulary-explanation"
                Layout.fillWidth: true
                text: root.editor.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.palette.placeholderText
                font.pixelSize: 12
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: root.palette.mid
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 6

                Label {
                    objectName: "vocabulary-confirmed-header"
                    Layout.topMargin: 12
                    Layout.leftMargin: 18
                    text: root.editor.confirmedHeader
                    font.pixelSize: 12
                    font.bold: true
                    color: root.palette.placeholderText
                }
                Frame {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12

                    ColumnLayout {
                        width: parent.width
                        spacing: 4

                        Label {
                            objectName: "vocabulary-confirmed-empty"
                            Layout.fillWidth: true
                            visible: confirmedRows.count === 0
                            text: root.editor.confirmedPlaceholder
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.palette.placeholderText
                        }
                        Repeater {
                            id: confirmedRows
                            model: root.editor.confirmed
                            delegate: VocabularyEntryDelegate {
                                editor: root.editor
                                Layout.fillWidth: true
                            }
                        }
                    }
                }

                RowLayout {
                    visible: root.projectScope
                    Layout.topMargin: 10
                    Layout.leftMargin: 18
                    Layout.rightMargin: 12

                    Label {
                        objectName: "vocabulary-suggestions-header"
                        text: root.editor.suggestionsHeader
                        font.pixelSize: 12
                        font.bold: true
                        color: root.palette.placeholderText
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    PushButton {
                        objectName: "vocabulary-accept-all"
                        visible: suggestedRows.count > 0
                        flat: true
                        font.pixelSize: 12
                        text: root.tr("全部采纳 / Accept all")
                        onClicked: root.editor.acceptAll()
                    }
                }
                Frame {
                    visible: root.projectScope
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12

                    ColumnLayout {
                        width: parent.width
                        spacing: 4

                        Label {
                            objectName: "vocabulary-suggestions-empty"
                            Layout.fillWidth: true
                            visible: suggestedRows.count === 0
                            text: root.tr("暂无建议。每次会议或导入结束后 AI 会自动补充；也可以现在点下面的按钮提取。 / No suggestions. AI adds some after each session or import; or extract them now with the button below.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.palette.placeholderText
                        }
                        Repeater {
                            id: suggestedRows
                            model: root.editor.suggested
                            delegate: VocabularyEntryDelegate {
                                editor: root.editor
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
                Label {
                    visible: root.projectScope
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.bottomMargin: 12
                    text: root.tr("建议里的词已经作为热词参与识别；采纳后它的误写才会被自动改正（防止 AI 猜错的误写改坏正常的话）。 / Suggested terms already bias recognition; their misheard forms are corrected only once accepted, so a wrong guess cannot rewrite real words.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.palette.placeholderText
                    font.pixelSize: 11
                }
            }
        }

        Label {
            objectName: "vocabulary-status"
            visible: root.editor.status !== ""
            Layout.fillWidth: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 6
            bottomPadding: 6
            text: root.editor.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.palette.placeholderText
            font.pixelSize: 12
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: root.palette.mid
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 10

            PushButton {
                objectName: "vocabulary-add"
                text: root.tr("添加 / Add")
                icon.source: "../icons/plus.svg"
                icon.color: root.palette.buttonText
                onClicked: root.editor.add()
            }
            PushButton {
                objectName: "vocabulary-extract"
                visible: root.projectScope
                enabled: !root.editor.working && root.editor.aiAvailable
                text: root.editor.working ? "" : root.tr("让 AI 提取 / Extract with AI")
                icon.source: root.editor.working ? "" : "../icons/sparkles.svg"
                icon.color: root.palette.buttonText
                Accessible.name: root.tr("让 AI 提取 / Extract with AI")
                ToolTip.visible: hovered
                ToolTip.text: root.tr("从本项目最近的记录里找出人名、术语和它们容易被听错的写法 / Find names, terms and their likely misheard forms in this project's recent records")
                onClicked: root.editor.extractTerms()

                Spinner {
                    objectName: "vocabulary-extracting"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: root.editor.working
                    running: root.editor.working
                }
            }
            ToolButton {
                id: more
                objectName: "vocabulary-more"
                visible: root.projectScope
                implicitWidth: 28
                icon.source: "../icons/ellipsis.svg"
                icon.color: root.palette.buttonText
                display: AbstractButton.IconOnly
                text: root.tr("更多 / More")
                Accessible.name: root.tr("更多 / More")
                onClicked: moreMenu.open()

                FramedMenu {
                    id: moreMenu
                    y: -moreMenu.height

                    MenuItem {
                        objectName: "vocabulary-apply"
                        text: root.tr("用词表修正本项目所有记录 / Apply to all records of this project")
                        onTriggered: root.editor.applyToRecords()
                    }
                    MenuItem {
                        objectName: "vocabulary-edit-as-text"
                        text: root.tr("作为文本编辑… / Edit as text…")
                        onTriggered: root.editor.editAsText()
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Shortcut {
        sequence: "Return"
        enabled: !root.embedded && !root.editor.editorOpen && !root.editor.rawFileOpen
        onActivated: root.done()
    }

    EntryEditorDialog {
        editor: root.editor
    }

    KbFileEditorDialog {
        engine: root.engine
        fileName: root.editor.rawFileName
        fileProject: root.editor.rawFileProject
        shown: root.editor.rawFileOpen
        onFinished: root.editor.closeRawFile()
    }
}
