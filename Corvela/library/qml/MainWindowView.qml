pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Library

// The main window's content between meetings: the sidebar of projects and library items, and
// the detail column of what it selects. Files dropped anywhere are taken in.
Item {
    id: root

    required property Engine engine
    // A session started from a project's start screen.
    signal started()

    readonly property MainWindow window: MainWindow {
        engine: root.engine
    }

    function tr(pair: string): string {
        return root.window.text(pair, root.engine.uiLang)
    }

    implicitWidth: 1120
    implicitHeight: 740

    SplitView {
        anchors.fill: parent

        Pane {
            id: sidebar
            objectName: "sidebar"
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 230
            SplitView.maximumWidth: 300
            padding: 0
            background: Rectangle {
                color: sidebar.palette.alternateBase
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth

                    ColumnLayout {
                        width: parent.width
                        spacing: 0

                        Label {
                            text: root.tr("项目 / Projects")
                            color: sidebar.palette.placeholderText
                            font.pixelSize: 11
                            font.bold: true
                            leftPadding: 14
                            topPadding: 12
                            bottomPadding: 4
                        }
                        Repeater {
                            model: root.window.sidebar
                            delegate: SidebarRowDelegate {
                                window: root.window
                                projects: true
                            }
                        }
                        ItemDelegate {
                            objectName: "new-project"
                            visible: !root.window.creating
                            Layout.fillWidth: true
                            leftPadding: 14
                            text: "+  " + root.tr("新建项目 / New project")
                            Accessible.name: root.tr("新建项目 / New project")
                            onClicked: {
                                root.window.beginNewProject()
                                newName.forceActiveFocus()
                            }
                        }
                        TextField {
                            id: newName
                            objectName: "new-project-name"
                            visible: root.window.creating
                            Layout.fillWidth: true
                            Layout.leftMargin: 10
                            Layout.rightMargin: 10
                            placeholderText: root.tr("新项目名称 / New project name")
                            Accessible.name: "new-project-name"
                            text: root.window.newName
                            onTextEdited: root.window.newName = newName.text
                            onAccepted: root.window.submitNewProject()
                            Keys.onEscapePressed: root.window.cancelNewProject()
                        }
                        Label {
                            text: root.tr("资料 / Library")
                            color: sidebar.palette.placeholderText
                            font.pixelSize: 11
                            font.bold: true
                            leftPadding: 14
                            topPadding: 16
                            bottomPadding: 4
                        }
                        Repeater {
                            model: root.window.sidebar
                            delegate: SidebarRowDelegate {
                                window: root.window
                                projects: false
                            }
                        }
                    }
                }
                Label {
                    objectName: "kb-status"
                    Layout.fillWidth: true
                    Layout.margins: 14
                    visible: text !== ""
                    text: root.window.kbStatus
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: sidebar.palette.placeholderText
                    font.pixelSize: 11
                }
            }
        }

        Pane {
            id: detail
            objectName: "detail"
            SplitView.fillWidth: true
            padding: 0

            Label {
                objectName: "choose-project"
                anchors.centerIn: parent
                visible: root.window.itemKind === ""
                text: root.tr("选择一个项目 / Choose a project")
                color: detail.palette.placeholderText
            }

            ProjectPage {
                anchors.fill: parent
                onStarted: root.started()
                visible: root.window.itemKind === "project" && root.window.openKind === ""
                window: root.window
            }

            TrashPage {
                anchors.fill: parent
                visible: root.window.itemKind === "trash" && root.window.openKind === ""
                window: root.window
            }

            VoiceprintsView {
                objectName: "voiceprints-page"
                anchors.fill: parent
                visible: root.window.itemKind === "voiceprints" && root.window.openKind === ""
                engine: root.engine
            }

            // The pages of the global vocabulary and the knowledge base are their own screens;
            // until they come the column names what is selected.
            Label {
                objectName: "library-page-" + root.window.itemKind
                anchors.centerIn: parent
                visible: ["globalVocabulary", "knowledge"].includes(root.window.itemKind)
                         && root.window.openKind === ""
                text: root.window.itemKind === "globalVocabulary" ? root.tr("全局词表 / Global vocabulary")
                    : root.tr("知识库 / Knowledge base")
                color: detail.palette.placeholderText
            }

            // The page pushed over the root page: a record (the reader's place), a document or
            // a project's vocabulary. Until those screens come, the page names what is open.
            ColumnLayout {
                objectName: "reader-placeholder"
                anchors.fill: parent
                anchors.margins: 16
                visible: root.window.openKind !== ""

                Button {
                    objectName: "open-file-back"
                    text: root.tr("返回 / Back")
                    onClicked: root.window.closeFile()
                }
                Label {
                    objectName: "open-file-name"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: root.window.openKind === "vocabulary"
                          ? root.tr("词表 / Vocabulary") + " · " + root.window.openProject
                          : root.window.openFile
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    verticalAlignment: Text.AlignTop
                }
            }
        }
    }

    ProjectDialogsView {
        anchors.fill: parent
        window: root.window
    }

    RecordDialogsView {
        anchors.fill: parent
        window: root.window
    }

    DropArea {
        anchors.fill: parent
        onEntered: drag => {
            drag.accepted = drag.hasUrls
            root.window.dropTargeted = drag.hasUrls
        }
        onExited: root.window.dropTargeted = false
        onDropped: drop => {
            if (root.window.handleDrop(drop.urls))
                drop.acceptProposedAction()
        }
    }

    Rectangle {
        objectName: "drop-overlay"
        anchors.fill: parent
        anchors.margins: 6
        visible: root.window.dropTargeted
        radius: 12
        color: "transparent"
        border.width: 3
        border.color: root.palette.highlight

        Label {
            anchors.centerIn: parent
            padding: 12
            text: root.window.dropText
            textFormat: Text.PlainText
            font.pixelSize: 17
            background: Rectangle {
                radius: 10
                color: root.palette.window
                opacity: 0.92
            }
        }
    }
}
