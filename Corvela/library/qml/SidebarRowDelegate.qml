pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Library
import Pelnor.Controls

// One row of the sidebar: a project with its record count and its menu, or a library item.
// The sidebar shows each row in its section's list, so a row of the other section is hidden.
// A project row dragged up or down reports where it is, in its parent's coordinates, and
// where it was let go; the row that a drag points at shows a line above or below it.
ItemDelegate {
    id: row

    required property MainWindow window
    required property bool projects
    required property int index
    required property string name
    required property string kind
    required property int badge
    required property bool canDelete
    required property bool canRename
    // The project row a drag points at (-1 for none), and the dragged row.
    required property int dropTarget
    required property int dragged

    signal reorderMoved(from: int, y: real)
    signal reorderDropped(from: int, y: real)

    // The project's menu, made the first time it is opened.
    property FramedMenu projectMenu: null

    function openMenu() {
        if (!row.projectMenu)
            row.projectMenu = projectMenuComponent.createObject(row) as FramedMenu
        row.projectMenu.popup()
    }

    readonly property bool shown: (row.kind === "project") === row.projects
    readonly property bool selected: row.window.itemKind === row.kind
                                     && (row.kind !== "project" || row.window.itemProject === row.name)

    visible: row.shown
    objectName: !row.shown ? "" : row.kind === "project" ? "sidebar-project-" + row.name
                                                          : "sidebar-" + row.kind
    Layout.fillWidth: true
    highlighted: row.selected
    leftPadding: 14
    rightPadding: 10
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name
    onClicked: row.window.selectRow(row.index)
    // Rows lie on the sidebar's own background; only the selection and a press show.
    background: Rectangle {
        color: row.highlighted ? row.palette.highlight : row.down ? row.palette.midlight
                                                                  : "transparent"
    }

    contentItem: RowLayout {
        spacing: 8

        IconImage {
            objectName: row.shown ? row.objectName + "-icon" : ""
            name: Symbols.icon(row.kind === "project" ? "folder"
                             : row.kind === "globalVocabulary" ? "character.book.closed"
                             : row.kind === "voiceprints" ? "person.wave.2"
                             : row.kind === "knowledge" ? "books.vertical" : "trash")
            sourceSize: Qt.size(16, 16)
            color: row.highlighted ? row.palette.highlightedText : row.palette.windowText
        }
        Label {
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.highlighted ? row.palette.highlightedText : row.palette.windowText
        }
        // The project's menu, for the keyboard and for a click as well as a right-click.
        ToolButton {
            objectName: row.shown && row.kind === "project" ? "project-menu-" + row.name : ""
            visible: row.kind === "project" && (row.selected || row.hovered)
            text: "⋯"
            Accessible.name: row.window.text("项目操作 / Project actions", row.window.engine.uiLang)
            implicitHeight: 22
            implicitWidth: 26
            onClicked: row.openMenu()
        }
        Label {
            objectName: row.shown ? row.objectName + "-badge" : ""
            visible: row.badge > 0
            text: row.badge
            font.features: { "tnum": 1 }
            color: row.highlighted ? row.palette.highlightedText : row.palette.placeholderText
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: row.kind === "project"
        onTapped: row.openMenu()
    }

    DragHandler {
        id: reorder
        enabled: row.kind === "project"
        target: null
        xAxis.enabled: false
        // Not given up to the scrolling list: the drag is the reorder.
        grabPermissions: PointerHandler.CanTakeOverFromItems
                         | PointerHandler.CanTakeOverFromHandlersOfDifferentType
        property real lastY: 0
        onCentroidChanged: {
            if (!reorder.active)
                return
            reorder.lastY = row.mapToItem(row.parent, reorder.centroid.position).y
            row.reorderMoved(row.index, reorder.lastY)
        }
        onActiveChanged: {
            if (!reorder.active)
                row.reorderDropped(row.index, reorder.lastY)
        }
    }

    // Where the dragged project will stand.
    Rectangle {
        visible: row.dropTarget === row.index && row.dragged !== row.index && row.dragged >= 0
        x: 8
        width: row.width - 16
        height: 2
        y: row.dragged < row.index ? row.height - 1 : -1
        color: row.palette.highlight
    }

    Component {
        id: projectMenuComponent

        FramedMenu {

            MenuItem {
                objectName: "project-rename-" + row.name
                text: row.window.text("重命名… / Rename…", row.window.engine.uiLang)
                enabled: row.canRename
                onTriggered: row.window.beginRename(row.name)
            }
            MenuItem {
                objectName: "project-export-" + row.name
                text: row.window.text("导出整个项目（zip）… / Export the whole project (zip)…",
                                      row.window.engine.uiLang)
                onTriggered: row.window.exportProject(row.name)
            }
            MenuItem {
                objectName: "project-digest-" + row.name
                text: row.window.text("生成项目摘要（跨会议） / Project digest (across sessions)",
                                      row.window.engine.uiLang)
                enabled: row.window.digestOffered && row.badge > 0
                onTriggered: row.window.writeDigest(row.name)
            }
            MenuSeparator {}
            MenuItem {
                objectName: "project-delete-" + row.name
                text: row.window.text("删除项目… / Delete…", row.window.engine.uiLang)
                enabled: row.canDelete
                onTriggered: row.window.beginDelete(row.name)
            }
        }
    }
}
