pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Knowledge
import Pelnor.Controls
import Pelnor.Languages

// The knowledge pane: the header bar with the totals and the add, save-meeting and rescan
// buttons; the project strip with its chips, the new-project button, the current project's
// actions, the current-project picker and the live indicator; the current project's files
// (or the drop placeholder while the knowledge base is empty); and the footer's status lines.
// Files dropped anywhere on the pane go into the current project.
Pane {
    id: root

    required property Engine engine

    readonly property KnowledgePane pane: KnowledgePane {
        engine: root.engine
    }
    readonly property InterfaceText statusText: InterfaceText {
        engine: root.engine
        wording: root.pane.kbStatus
    }

    function tr(pair: string): string {
        return root.pane.text(pair, root.engine.uiLang)
    }
    function key(name: string): string {
        return root.pane.key(name, root.engine.uiLang)
    }

    objectName: "knowledge-view"
    padding: 0
    implicitWidth: 620
    implicitHeight: 640

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The header bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            Label {
                objectName: "kb-totals"
                visible: root.pane.totals !== ""
                text: root.pane.totals
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
            Spinner {
                objectName: "kb-digesting"
                visible: root.pane.digesting !== ""
                running: visible
                implicitWidth: 16
                implicitHeight: 16
            }
            Label {
                objectName: "kb-digest-line"
                visible: root.pane.digesting !== ""
                Layout.fillWidth: true
                text: root.pane.digestLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
            Item {
                visible: root.pane.digesting === ""
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "kb-add-files"
                text: root.key("kb_add")
                ToolTip.visible: hovered
                ToolTip.text: root.pane.pair("添加到「%@」", "Add to \"%@\"", root.pane.targetProject, root.engine.uiLang)
                onClicked: filePicker.open()
            }
            PushButton {
                objectName: "kb-save-meeting"
                text: root.key("kb_save_meeting")
                icon.source: "../icons/save-down.svg"
                icon.color: root.palette.buttonText
                ToolTip.visible: hovered
                ToolTip.text: root.tr("把本次会议的笔记和转写存为知识库文件（至少 8 行）/ Store this meeting's notes and transcript as a record (8 lines minimum)")
                onClicked: root.pane.saveMeeting()
            }
            IconButton {
                objectName: "kb-rescan"
                source: "../icons/arrow-clockwise.svg"
                name: root.tr("重新索引 / Rescan")
                tip: root.key("kb_reindex") + " / Rescan the folders"
                onClicked: root.pane.rescan()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: root.palette.mid
        }

        // The search block.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                SymbolIcon {
                    source: "../icons/magnifier.svg"
                    size: 14
                }
                FramedTextField {
                    id: searchField
                    objectName: "kb-search"
                    Layout.fillWidth: true
                    placeholderText: root.tr("搜索所有转录、笔记和问答 / Search every transcript, note and Q&A")
                    Accessible.name: root.tr("搜索 / Search")
                    text: root.pane.query
                    onTextEdited: root.pane.query = searchField.text
                }
                Spinner {
                    objectName: "kb-searching"
                    visible: root.pane.hasQuery && root.pane.searching
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
                IconButton {
                    objectName: "kb-search-clear"
                    visible: root.pane.hasQuery
                    source: "../icons/xmark.svg"
                    tint: root.palette.placeholderText
                    name: root.tr("清除搜索 / Clear search")
                    onClicked: root.pane.query = ""
                }
            }
            RowLayout {
                objectName: "kb-search-filters"
                visible: root.pane.hasQuery
                Layout.fillWidth: true
                spacing: 8

                FramedComboBox {
                    objectName: "kb-search-project"
                    Accessible.name: root.tr("项目 / Project")
                    font.pixelSize: 12
                    model: [root.tr("所有项目 / All projects")].concat(root.pane.projectNames)
                    currentIndex: root.pane.searchProject === "" ? 0 : root.pane.projectNames.indexOf(root.pane.searchProject) + 1
                    onActivated: index => root.pane.searchProject = index === 0 ? "" : root.pane.projectNames[index - 1]
                }
                FramedComboBox {
                    objectName: "kb-search-speaker"
                    Accessible.name: root.tr("说话人 / Speaker")
                    font.pixelSize: 12
                    model: [root.tr("所有人 / Anyone")].concat(root.pane.speakers)
                    currentIndex: root.pane.searchSpeaker === "" ? 0 : root.pane.speakers.indexOf(root.pane.searchSpeaker) + 1
                    onActivated: index => root.pane.searchSpeaker = index === 0 ? "" : root.pane.speakers[index - 1]
                }
                FramedComboBox {
                    id: periodPicker
                    objectName: "kb-search-period"
                    readonly property var periods: ["all", "week", "month", "year"]
                    Accessible.name: root.tr("时间 / When")
                    font.pixelSize: 12
                    model: [root.tr("全部时间 / Any time"), root.tr("最近 7 天 / Last 7 days"), root.tr("最近 30 天 / Last 30 days"), root.tr("今年 / This year")]
                    currentIndex: periodPicker.periods.indexOf(root.pane.period)
                    onActivated: index => root.pane.period = periodPicker.periods[index]
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "kb-hit-count"
                    text: root.pane.hitCount
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: root.palette.mid
        }

        // The search results, in place of the strip and the list while a query is typed.
        Item {
            visible: root.pane.hasQuery
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: hitList
                objectName: "kb-hits"
                anchors.fill: parent
                clip: true
                model: root.pane.hits
                delegate: KbHitDelegate {
                    width: hitList.width
                    pane: root.pane
                }
                ScrollBar.vertical: ScrollBar {}
            }
            ColumnLayout {
                objectName: "kb-nothing-found"
                anchors.centerIn: parent
                width: parent.width - 24
                visible: hitList.count === 0 && !root.pane.searching
                spacing: 6

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    source: "../icons/magnifier.svg"
                    size: 28
                    opacity: 0.6
                }
                Label {
                    objectName: "kb-nothing-found-text"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.pane.nothingFound
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.palette.placeholderText
                }
            }
        }

        // The project strip.
        ColumnLayout {
            visible: !root.pane.hasQuery
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    text: root.key("kb_projects")
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
                Flickable {
                    Layout.fillWidth: true
                    implicitHeight: chips.implicitHeight + 4
                    contentWidth: chips.implicitWidth
                    clip: true
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds

                    Row {
                        id: chips
                        y: 2
                        spacing: 6

                        Repeater {
                            model: root.pane.projects
                            delegate: ProjectChipDelegate {
                                pane: root.pane
                            }
                        }
                        IconButton {
                            objectName: "kb-new-project"
                            source: "../icons/plus.svg"
                            name: root.tr("新建项目 / New project")
                            tip: root.tr("新建项目 / New project")
                            onClicked: {
                                root.pane.beginNewProject()
                            }
                        }
                        IconButton {
                            id: actionsButton
                            objectName: "kb-project-actions"
                            visible: root.pane.targetListed
                            source: "../icons/ellipsis.svg"
                            name: root.pane.pair("项目「%@」的操作", "Actions for project %@", root.pane.targetProject, root.engine.uiLang)
                            tip: root.pane.pair("当前项目「%@」：重命名、导出、词表、删除", "Current project %@: rename, export, vocabulary, delete", root.pane.targetProject, root.engine.uiLang)
                            onClicked: targetActions.popup(actionsButton, 0, actionsButton.height)

                            ProjectActionsMenu {
                                id: targetActions
                                pane: root.pane
                                project: root.pane.targetProject
                            }
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Label {
                    text: root.key("kb_target")
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
                FramedComboBox {
                    objectName: "kb-target-picker"
                    Layout.maximumWidth: 220
                    Layout.preferredWidth: 180
                    Accessible.name: root.key("kb_target")
                    model: root.pane.projectNames
                    currentIndex: root.pane.projectNames.indexOf(root.pane.targetProject)
                    onActivated: index => root.pane.setTarget(root.pane.projectNames[index])
                }
                Item {
                    Layout.fillWidth: true
                }
                Row {
                    objectName: "kb-live"
                    spacing: 4
                    ToolTip.visible: liveHover.hovered
                    ToolTip.text: root.tr("会上说过的内容也会作为回答素材 / What was said in this meeting is searchable too")

                    HoverHandler {
                        id: liveHover
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: root.pane.liveOn ? "green" : root.palette.placeholderText
                        opacity: root.pane.liveOn ? 1 : 0.4
                    }
                    Label {
                        objectName: "kb-live-text"
                        text: root.pane.liveText
                        font.pixelSize: 11
                        color: root.palette.placeholderText
                    }
                }
            }
        }
        Rectangle {
            visible: !root.pane.hasQuery
            Layout.fillWidth: true
            implicitHeight: 1
            color: root.palette.mid
        }

        // The current project's files.
        ListView {
            id: fileList
            objectName: "kb-file-list"
            visible: !root.pane.hasQuery && root.pane.hasFiles
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.pane.files
            header: KbFileSectionHeader {
                width: fileList.width
                pane: root.pane
            }
            delegate: KbFileRowDelegate {
                width: fileList.width
                pane: root.pane
            }
            footer: Item {
                width: fileList.width
                height: fileList.count === 0 ? emptyHint.implicitHeight : 0

                Label {
                    id: emptyHint
                    objectName: "kb-files-empty"
                    visible: fileList.count === 0
                    leftPadding: 16
                    topPadding: 6
                    text: root.tr("（空）拖文件到项目名上可移入 / empty, drop files onto the project")
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                }
            }
            ScrollBar.vertical: ScrollBar {}
        }

        // The drop placeholder of an empty knowledge base.
        Item {
            visible: !root.pane.hasQuery && !root.pane.hasFiles
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                objectName: "kb-drop-placeholder"
                anchors.fill: parent
                anchors.margins: 12
                radius: 10
                color: "transparent"
                border.width: 1.5
                border.color: root.pane.dropActive ? root.palette.highlight : root.palette.placeholderText
                opacity: root.pane.dropActive ? 1 : 0.7

                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 24
                    spacing: 6

                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        source: "../icons/tray-down.svg"
                        size: 26
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.key("kb_drop_hint")
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "kb-drop-target"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.pane.pair("将存入「%@」", "Goes into \"%@\"", root.pane.targetProject, root.engine.uiLang)
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: root.palette.placeholderText
                    }
                }
            }
        }

        // The footer.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2

            Label {
                objectName: "kb-status"
                Layout.fillWidth: true
                visible: root.statusText.text !== ""
                text: root.statusText.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
            Label {
                Layout.fillWidth: true
                text: root.tr("每次会议整理（Finalize）或清空保存时自动存为「日期 时间 主题.md」；退出时也会保存。 / Each meeting is saved as \"date time topic.md\" on Finalize, on clear-with-save and at quit.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: root.palette.placeholderText
                opacity: 0.75
            }
        }
    }

    // Files dropped anywhere on the pane go into the current project.
    DropArea {
        anchors.fill: parent
        z: -1
        onEntered: drag => {
            drag.accepted = drag.hasUrls
            root.pane.dropActive = drag.hasUrls
        }
        onExited: root.pane.dropActive = false
        onDropped: drop => {
            root.pane.dropActive = false
            if (root.pane.dropFiles(drop.urls, ""))
                drop.acceptProposedAction()
        }
    }

    FileDialog {
        id: filePicker
        fileMode: FileDialog.OpenFiles
        nameFilters: [root.tr("文本和 Markdown / Text and Markdown") + " (*.txt *.md *.markdown)"]
        onAccepted: root.pane.addFiles(filePicker.selectedFiles)
    }
    // Where a project's archive goes.
    FileDialog {
        id: zipPanel
        objectName: "kb-zip-save-panel"
        fileMode: FileDialog.SaveFile
        nameFilters: ["ZIP (*.zip)"]
        onAccepted: root.pane.saveZipTo(zipPanel.selectedFile)
    }
    Connections {
        target: root.pane
        function onZipSaveRequested(): void {
            zipPanel.selectedFile = zipPanel.currentFolder.toString() + "/" + root.pane.zipName
            ProposedName.open(zipPanel)
        }
    }

    KnowledgeDialogsView {
        anchors.fill: parent
        pane: root.pane
    }
}
