pragma ComponentBehavior: Bound

import QtQml.Models
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Library
import Pelnor.Controls
import Pelnor.Languages

// The main window's content between meetings: the sidebar of projects and library items with
// its footer, and the detail column of what it selects with the pages pushed over it (a
// record, a document, a project's vocabulary or its questions). Files dropped anywhere are
// taken in.
Item {
    id: root

    required property Engine engine
    // The selection taken first, as MainWindow.itemKind and itemProject name it; "" for the
    // target project.
    property string initialKind: ""
    property string initialProject: ""
    // The sidebar drawn plainly, on the darker background under the pages (the render run).
    property bool renderPlain: false
    // The selected project's question page opens shortly after the window appears.
    property bool initialAsk: false
    // A session started from a project's start screen.
    signal started()
    // The sidebar's settings link.
    signal settingsRequested()

    readonly property MainWindow window: MainWindow {
        engine: root.engine
        initialKind: root.initialKind
        initialProject: root.initialProject
        initialAsk: root.initialAsk
        shown: root.Window.window !== null && root.Window.window.visible
    }
    readonly property InterfaceText statusText: InterfaceText {
        engine: root.engine
        wording: root.window.kbStatus
    }

    function tr(pair: string): string {
        return root.window.text(pair, root.engine.uiLang)
    }
    function key(name: string): string {
        return root.window.key(name, root.engine.uiLang)
    }

    implicitWidth: 1120
    implicitHeight: 740

    // A page made the first time it is wanted and kept from then on. It is named by its module
    // and type, not declared, so that its file and all that it names load then, not with the
    // window.
    component PageSlot: Loader {
        id: slot
        required property bool wanted
        required property string uri
        required property string type
        property var properties: ({})
        // Not before every binding of the slot has its value.
        property bool complete: false

        function make() {
            if (slot.complete && slot.wanted && slot.source.toString() === "")
                slot.setSource(Qt.createComponent(slot.uri, slot.type).url, slot.properties)
        }
        onWantedChanged: slot.make()
        Component.onCompleted: {
            slot.complete = true
            slot.make()
        }
    }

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
                color: root.renderPlain ? sidebar.palette.window : sidebar.palette.alternateBase
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth

                    ColumnLayout {
                        id: rows
                        width: parent.width
                        spacing: 0

                        // The project row a dragged project points at, and the dragged one.
                        property int dropTarget: -1
                        property int dragged: -1

                        function reorderMoved(from: int, y: real) {
                            rows.dragged = from
                            rows.dropTarget = rows.projectRowAt(y)
                        }
                        // Let go on another project's row: the dragged one takes its place.
                        function reorderDropped(from: int, y: real) {
                            const onto = rows.projectRowAt(y)
                            rows.dragged = -1
                            rows.dropTarget = -1
                            if (onto < 0 || onto === from)
                                return
                            root.window.sidebar.moveProject(from, onto > from ? onto + 1 : onto)
                        }
                        // The project row at `y`, by its index, or -1.
                        function projectRowAt(y: real): int {
                            for (let i = 0; i < sidebarRows.count; ++i) {
                                const row = sidebarRows.itemAt(i) as SidebarRowDelegate
                                if (row && row.visible && row.kind === "project"
                                        && y >= row.y && y < row.y + row.height)
                                    return row.index
                            }
                            return -1
                        }

                        Label {
                            text: root.tr("项目 / Projects")
                            color: sidebar.palette.placeholderText
                            font.pixelSize: 11
                            font.bold: true
                            leftPadding: 14
                            topPadding: 12
                            bottomPadding: 4
                        }
                        // Each section makes rows only for its own items; the other section's
                        // are empty stand-ins, so that indexes still follow the model.
                        Repeater {
                            id: sidebarRows
                            model: root.window.sidebar
                            delegate: DelegateChooser {
                                role: "kind"

                                DelegateChoice {
                                    roleValue: "project"
                                    delegate: SidebarRowDelegate {
                                        window: root.window
                                        projects: true
                                        dropTarget: rows.dropTarget
                                        dragged: rows.dragged
                                        onReorderMoved: (from, y) => rows.reorderMoved(from, y)
                                        onReorderDropped: (from, y) => rows.reorderDropped(from, y)
                                    }
                                }
                                DelegateChoice {
                                    delegate: Item {
                                        visible: false
                                    }
                                }
                            }
                        }
                        ItemDelegate {
                            id: newProject
                            objectName: "new-project"
                            visible: !root.window.creating
                            Layout.fillWidth: true
                            leftPadding: 14
                            text: root.tr("新建项目 / New project")
                            icon.name: Symbols.icon("plus")
                            icon.color: sidebar.palette.text
                            Accessible.name: root.tr("新建项目 / New project")
                            background: Rectangle {
                                color: newProject.down ? sidebar.palette.midlight : "transparent"
                            }
                            onClicked: {
                                root.window.beginNewProject()
                                newName.forceActiveFocus()
                            }
                        }
                        FramedTextField {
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
                            delegate: DelegateChooser {
                                role: "kind"

                                DelegateChoice {
                                    roleValue: "project"
                                    delegate: Item {
                                        visible: false
                                    }
                                }
                                DelegateChoice {
                                    delegate: SidebarRowDelegate {
                                        window: root.window
                                        projects: false
                                        dropTarget: -1
                                        dragged: -1
                                    }
                                }
                            }
                        }
                    }
                }
                Label {
                    objectName: "kb-status"
                    Layout.fillWidth: true
                    Layout.margins: 14
                    visible: text !== ""
                    text: root.statusText.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: sidebar.palette.placeholderText
                    font.pixelSize: 11
                }
                // The footer: the settings link and, while a digest is written, its spinner.
                RowLayout {
                    objectName: "sidebar-footer"
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.topMargin: 10
                    Layout.bottomMargin: 10
                    spacing: 8

                    ToolButton {
                        objectName: "sidebar-settings"
                        text: root.key("settings")
                        icon.name: Symbols.icon("gearshape")
                        icon.color: sidebar.palette.placeholderText
                        Accessible.name: root.key("settings")
                        palette.buttonText: sidebar.palette.placeholderText
                        onClicked: root.settingsRequested()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Spinner {
                        id: digestSpinner
                        objectName: "digest-spinner"
                        visible: root.window.digesting !== ""
                        running: visible
                        implicitWidth: 22
                        implicitHeight: 22
                        Accessible.name: root.window.digestTip
                        HoverHandler {
                            id: spinnerHover
                        }
                        HoverToolTip {
                            control: digestSpinner
                            shown: spinnerHover.hovered
                            text: root.window.digestTip
                        }
                    }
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

            // Made the first time they are chosen, not with the window, and kept from then on
            // as the project page is.
            PageSlot {
                anchors.fill: parent
                wanted: root.window.itemKind === "trash"
                visible: wanted && root.window.openKind === ""
                uri: "Pelnor.Library"
                type: "TrashPage"
                properties: ({ window: root.window })
            }

            PageSlot {
                anchors.fill: parent
                wanted: root.window.itemKind === "voiceprints"
                visible: wanted && root.window.openKind === ""
                uri: "Pelnor.Library"
                type: "VoiceprintsView"
                properties: ({ objectName: "voiceprints-page", engine: root.engine })
            }

            Loader {
                anchors.fill: parent
                active: root.window.itemKind === "globalVocabulary"
                visible: root.window.openKind === ""
                // Embedded, the view has no title row of its own: the page's title is the
                // sidebar row's, as the knowledge base's is.
                sourceComponent: ColumnLayout {
                    spacing: 0

                    Label {
                        objectName: "global-vocabulary-title"
                        text: root.tr("全局词表 / Global vocabulary")
                        font.pixelSize: 20
                        font.bold: true
                        leftPadding: 16
                        topPadding: 12
                    }
                    PageSlot {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        wanted: true
                        uri: "Pelnor.Knowledge"
                        type: "VocabularyView"
                        properties: ({
                            objectName: "global-vocabulary-page",
                            engine: root.engine,
                            project: Qt.binding(() => root.window.targetProject),
                            scope: "global",
                            embedded: true,
                            lockScope: true
                        })
                    }
                }
            }

            Loader {
                anchors.fill: parent
                active: root.window.itemKind === "knowledge"
                visible: root.window.openKind === ""
                sourceComponent: ColumnLayout {
                    spacing: 0

                    Label {
                        objectName: "knowledge-title"
                        text: root.key("kb_title")
                        font.pixelSize: 20
                        font.bold: true
                        leftPadding: 16
                        topPadding: 12
                    }
                    PageSlot {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        wanted: true
                        uri: "Pelnor.Knowledge"
                        type: "KnowledgeView"
                        properties: ({ engine: root.engine })
                    }
                }
            }

            // The page on top of the stack pushed over the root page, under its back bar.
            // Each push makes its page afresh.
            ColumnLayout {
                objectName: "pushed-page"
                anchors.fill: parent
                visible: root.window.openKind !== ""
                spacing: 0

                // The ask page has a bar of its own that leads with the back button.
                RowLayout {
                    visible: root.window.openKind !== "ask"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 12
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    spacing: 8

                    ToolButton {
                        objectName: "open-file-back"
                        text: "‹  " + root.tr("返回 / Back")
                        Accessible.name: root.tr("返回 / Back")
                        onClicked: root.window.closeFile()
                    }
                    Label {
                        objectName: "open-file-title"
                        Layout.fillWidth: true
                        text: root.window.openTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.bold: true
                    }
                }
                Item {
                    id: pushed
                    objectName: "reader-placeholder"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Repeater {
                        model: root.window.openKind === "record"
                               ? [{ project: root.window.openProject, name: root.window.openFile }] : []
                        delegate: PageSlot {
                            id: recordSlot
                            required property var modelData
                            width: pushed.width
                            height: pushed.height
                            wanted: true
                            uri: "Pelnor.Reader"
                            type: "RecordReaderView"
                            properties: ({
                                engine: root.engine,
                                project: recordSlot.modelData.project,
                                name: recordSlot.modelData.name
                            })
                        }
                    }
                    Repeater {
                        model: root.window.openKind === "document"
                               ? [{ project: root.window.openProject, name: root.window.openFile }] : []
                        delegate: PageSlot {
                            id: documentSlot
                            required property var modelData
                            width: pushed.width
                            height: pushed.height
                            wanted: true
                            uri: "Pelnor.Knowledge"
                            type: "DocumentReaderView"
                            properties: ({
                                engine: root.engine,
                                project: documentSlot.modelData.project,
                                name: documentSlot.modelData.name
                            })
                        }
                    }
                    Repeater {
                        model: root.window.openKind === "vocabulary" ? [root.window.openProject] : []
                        delegate: PageSlot {
                            id: vocabularySlot
                            required property string modelData
                            width: pushed.width
                            height: pushed.height
                            wanted: true
                            uri: "Pelnor.Knowledge"
                            type: "VocabularyView"
                            properties: ({
                                objectName: "project-vocabulary-page",
                                engine: root.engine,
                                project: vocabularySlot.modelData,
                                scope: "project",
                                embedded: true,
                                lockScope: true
                            })
                        }
                    }
                    Repeater {
                        model: root.window.openKind === "ask" ? [root.window.openProject] : []
                        delegate: PageSlot {
                            id: askSlot
                            required property string modelData
                            width: pushed.width
                            height: pushed.height
                            wanted: true
                            uri: "Pelnor.Library"
                            type: "PushedAskPage"
                            properties: ({ window: root.window, engine: root.engine, project: askSlot.modelData })
                        }
                    }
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

    // Where the exported project's archive is saved.
    FileChooser {
        id: exportPanel
        objectName: "export-project-panel"
        mode: FileChooser.SaveFile
        nameFilters: ["Zip (*.zip)"]
        onAccepted: root.window.saveExport(exportPanel.selectedFile)
        onRejected: root.window.cancelExport()
    }
    Connections {
        target: root.window
        function onExportChanged() {
            if (root.window.exportArchive === "")
                return
            exportPanel.suggestedName = root.window.exportName
            exportPanel.open()
        }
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
