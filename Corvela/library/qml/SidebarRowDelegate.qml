pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library

// One row of the sidebar: a project with its record count and its menu, or a library item.
// The sidebar shows each row in its section's list, so a row of the other section is hidden.
ItemDelegate {
    id: row

    required property MainWindow window
    required property bool projects
    required property int index
    required property string name
    required property string kind
    required property int badge
    required property bool canDelete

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

    contentItem: RowLayout {
        spacing: 8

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
            onClicked: projectMenu.popup()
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
        onTapped: projectMenu.popup()
    }

    Menu {
        id: projectMenu

        MenuItem {
            objectName: "project-rename-" + row.name
            text: row.window.text("重命名… / Rename…", row.window.engine.uiLang)
            onTriggered: row.window.beginRename(row.name)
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
