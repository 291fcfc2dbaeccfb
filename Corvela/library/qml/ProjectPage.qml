pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Library
import Pelnor.Start
import Pelnor.Knowledge
import Pelnor.Controls

// The page of one project: the start screen above, the search field, the button that adds
// documents and the project's menu, the records pinned first and then under their date
// headings, while searching the full-text hits with their speaker and period filters, else
// the vocabulary row and the documents (the linked folders first).
ColumnLayout {
    id: page

    required property MainWindow window
    // A session started from the project's start screen.
    signal started()

    function tr(pair: string): string {
        return page.window.text(pair, page.window.engine.uiLang)
    }

    spacing: 0

    StartEventView {
        Layout.fillWidth: true
        engine: page.window.engine
        fixedProject: page.window.itemProject
        onStarted: page.started()
        onAskRequested: project => page.window.openAsk(project)
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12

        Label {
            objectName: "project-title"
            Layout.fillWidth: true
            text: page.window.itemProject
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
        }
        FramedTextField {
            id: search
            objectName: "search-records"
            Layout.preferredWidth: 260
            placeholderText: page.tr("搜索记录 / Search records")
            Accessible.name: "search-records"
            text: page.window.query
            onTextEdited: page.window.query = search.text
            Keys.onEscapePressed: page.window.query = ""
        }
        // Files and folders come from two choosers: a desktop's open panel picks either.
        ToolButton {
            id: addDocuments
            objectName: "add-documents"
            text: "+  " + page.tr("添加资料文档或文件夹… / Add documents or a folder…")
            Accessible.name: page.tr("添加资料文档或文件夹… / Add documents or a folder…")
            HoverToolTip {
                control: addDocuments
                shown: addDocuments.hovered && !(addDocuments.menu?.opened ?? false)
                text: page.tr("把 .md / .txt 资料加入这个项目，问答会引用它们 / Add .md / .txt documents to this project; answers cite them")
            }
            // Made the first time it is opened.
            property FramedMenu menu: null
            onClicked: {
                addDocuments.menu = addDocuments.menu ?? addMenu.createObject(addDocuments) as FramedMenu
                addDocuments.menu.popup(addDocuments, 0, addDocuments.height)
            }

            Component {
                id: addMenu

                FramedMenu {
                    MenuItem {
                        objectName: "add-documents-files"
                        text: page.tr("资料文档… / Documents…")
                        onTriggered: documentPicker.open()
                    }
                    MenuItem {
                        objectName: "add-documents-folder"
                        text: page.tr("文件夹… / Folder…")
                        onTriggered: folderPicker.open()
                    }
                }
            }
        }
        ToolButton {
            id: projectActions
            objectName: "project-actions"
            text: "⋯  " + page.tr("项目 / Project")
            Accessible.name: page.tr("项目操作 / Project actions")
            HoverToolTip {
                control: projectActions
                shown: projectActions.hovered && !(projectActions.menu?.opened ?? false)
                text: page.tr("项目操作 / Project actions")
            }
            // Made the first time it is opened.
            property FramedMenu menu: null
            onClicked: {
                projectActions.menu = projectActions.menu ?? projectMenu.createObject(projectActions) as FramedMenu
                projectActions.menu.popup(projectActions, 0, projectActions.height)
            }

            Component {
                id: projectMenu

                FramedMenu {
                    MenuItem {
                        objectName: "project-regenerate-all"
                        text: page.tr("重新生成全部记录… / Regenerate all records…")
                        enabled: page.window.actions.canRegenerate
                        onTriggered: page.window.actions.beginRegenerate()
                    }
                    MenuItem {
                        objectName: "project-rename"
                        text: page.tr("重命名项目… / Rename this project…")
                        enabled: page.window.actions.canRenameProject
                        onTriggered: page.window.actions.beginRenameProject()
                    }
                    MenuItem {
                        objectName: "project-delete"
                        text: page.tr("删除此项目… / Delete this project…")
                        enabled: page.window.actions.canDeleteProject
                        onTriggered: page.window.actions.beginDeleteProject()
                    }
                }
            }
        }
    }

    // The full-text search's filters, while the user searches; made the first time they are
    // wanted and kept from then on.
    Loader {
        readonly property bool wanted: page.window.query !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 6
        visible: wanted
        active: false
        onWantedChanged: active = active || wanted
        Component.onCompleted: active = wanted

        sourceComponent: RowLayout {
            objectName: "search-filters"
            spacing: 8

            FramedComboBox {
                objectName: "search-speaker"
                Layout.preferredWidth: 200
                Accessible.name: "search-speaker"
                model: [page.tr("所有说话人 / All speakers")].concat(Array.from(page.window.searchSpeakers))
                currentIndex: page.window.searchSpeaker === "" ? 0
                              : page.window.searchSpeakers.indexOf(page.window.searchSpeaker) + 1
                onActivated: index => page.window.searchSpeaker = index === 0 ? ""
                                                                    : page.window.searchSpeakers[index - 1]
                // Shown from the filter itself: a new list of speakers resets the box's index.
                displayText: page.window.searchSpeaker === "" ? page.tr("所有说话人 / All speakers")
                                                              : page.window.searchSpeaker
            }
            FramedComboBox {
                objectName: "search-period"
                Layout.preferredWidth: 160
                Accessible.name: "search-period"
                model: [page.tr("全部时间 / All time"), page.tr("最近一周 / Past week"),
                        page.tr("最近一个月 / Past month"), page.tr("最近一年 / Past year")]
                currentIndex: page.window.searchPeriod
                onActivated: index => page.window.searchPeriod = index
                displayText: model[page.window.searchPeriod]
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    ListView {
        id: list
        objectName: "record-list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.topMargin: 8
        clip: true
        model: page.window.records
        section.property: "section"
        section.delegate: RowLayout {
            id: heading
            required property string section
            // The pinned records' heading carries the pin; date headings have no symbol.
            readonly property bool pinned: heading.section === page.tr("置顶 / Pinned")
            width: list.width
            spacing: 6

            IconImage {
                objectName: heading.pinned ? "records-pinned-icon" : ""
                visible: heading.pinned
                Layout.leftMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 4
                name: Symbols.icon("pin.fill")
                sourceSize: Qt.size(12, 12)
                color: page.palette.placeholderText
            }
            Label {
                Layout.fillWidth: true
                text: heading.section
                textFormat: Text.PlainText
                leftPadding: heading.pinned ? 0 : 16
                topPadding: 12
                bottomPadding: 4
                font.pixelSize: 12
                font.bold: true
                color: page.palette.placeholderText
            }
        }
        delegate: RecordRowDelegate {
            width: list.width
            window: page.window
        }
        ScrollBar.vertical: ScrollBar {}

        header: ColumnLayout {
            width: list.width
            spacing: 0

            // This project's records are having their notes written again.
            RowLayout {
                objectName: "regeneration-progress"
                visible: page.window.actions.regenerating
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.leftMargin: 16
                spacing: 10

                FramedProgressBar {
                    Layout.preferredWidth: 120
                    value: page.window.actions.progressValue
                }
                Label {
                    objectName: "regeneration-progress-text"
                    Layout.fillWidth: true
                    text: page.window.actions.progressText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: page.palette.placeholderText
                }
            }
            Label {
                objectName: "records-empty"
                Layout.fillWidth: true
                visible: page.window.emptyText !== ""
                text: page.window.emptyText
                leftPadding: 16
                topPadding: 12
                bottomPadding: 12
                color: page.palette.placeholderText
            }
        }

        footer: ColumnLayout {
            width: list.width
            spacing: 0

            ColumnLayout {
                id: hitsColumn
                Layout.fillWidth: true
                visible: page.window.query !== "" && hitRows.count > 0
                spacing: 0

                Label {
                    objectName: "hits-header"
                    text: page.window.hits.header
                    leftPadding: 16
                    topPadding: 12
                    bottomPadding: 4
                    font.pixelSize: 12
                    font.bold: true
                    color: page.palette.placeholderText
                }
                Repeater {
                    id: hitRows
                    model: page.window.hits
                    delegate: SearchHitDelegate {
                        Layout.fillWidth: true
                        window: page.window
                    }
                }
            }

            Label {
                visible: page.window.query === ""
                text: page.tr("词表 / Vocabulary")
                leftPadding: 16
                topPadding: 12
                bottomPadding: 4
                font.pixelSize: 12
                font.bold: true
                color: page.palette.placeholderText
            }
            ItemDelegate {
                id: vocabulary
                objectName: "vocabulary-row"
                visible: page.window.query === ""
                Layout.fillWidth: true
                leftPadding: 16
                rightPadding: 16
                Accessible.role: Accessible.ListItem
                Accessible.name: "vocabulary-row"
                onClicked: page.window.openVocabulary()

                contentItem: RowLayout {
                    spacing: 8

                    IconImage {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                        name: Symbols.icon("character.book.closed")
                        sourceSize: Qt.size(16, 16)
                        color: page.palette.placeholderText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            Layout.fillWidth: true
                            text: page.tr("词表 / Vocabulary")
                        }
                        Label {
                            objectName: "vocabulary-row-counts"
                            text: page.window.actions.vocabularyText
                            font.pixelSize: 11
                            color: page.palette.placeholderText
                        }
                    }
                    Label {
                        objectName: "vocabulary-row-suggestions"
                        visible: text !== ""
                        text: page.window.actions.suggestionsText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: page.palette.highlight
                    }
                }
            }

            Label {
                objectName: "documents-header"
                visible: page.window.documentsShown
                text: page.tr("资料文档 / Documents")
                leftPadding: 16
                topPadding: 12
                bottomPadding: 4
                font.pixelSize: 12
                font.bold: true
                color: page.palette.placeholderText
            }
            DocumentFolderRowsView {
                Layout.fillWidth: true
                visible: page.window.documentsShown
                engine: page.window.engine
                project: page.window.itemProject
                onOpenDocument: name => page.window.openProjectFile(page.window.itemProject, name)
            }
            Repeater {
                model: page.window.documents
                delegate: ItemDelegate {
                    id: document
                    required property int index
                    required property string title
                    required property bool markdown
                    required property string rowName
                    objectName: document.rowName
                    visible: page.window.documentsShown
                    Layout.fillWidth: true
                    leftPadding: 16
                    Accessible.role: Accessible.ListItem
                    Accessible.name: document.title
                    onClicked: page.window.openDocument(document.index)

                    contentItem: RowLayout {
                        spacing: 8

                        IconImage {
                            name: Symbols.icon(document.markdown ? "doc.richtext" : "doc.plaintext")
                            sourceSize: Qt.size(16, 16)
                            color: page.palette.placeholderText
                        }
                        Label {
                            Layout.fillWidth: true
                            text: document.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Item {
                Layout.preferredHeight: 16
            }
        }
    }

    FileChooser {
        id: documentPicker
        objectName: "add-documents-panel"
        mode: FileChooser.OpenFiles
        nameFilters: [page.tr("文本和 Markdown / Text and Markdown") + " (*.txt *.md *.markdown)"]
        onAccepted: page.window.addDocuments(documentPicker.selectedFiles)
    }
    FileChooser {
        id: folderPicker
        objectName: "add-folder-panel"
        mode: FileChooser.Folder
        onAccepted: page.window.addDocuments([folderPicker.selectedFolder])
    }
}
