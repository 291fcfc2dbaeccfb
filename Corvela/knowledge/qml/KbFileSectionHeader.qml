pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Knowledge
import Pelnor.Controls

// The header of the current project's files: its name and the selection controls (Select;
// or Select all, Delete and Done while selecting). Files and dragged rows dropped on it go
// into the project.
Control {
    id: header

    required property KnowledgePane pane

    readonly property string uiLang: header.pane.engine.uiLang

    function tr(pair: string): string {
        return header.pane.text(pair, header.uiLang)
    }

    objectName: "kb-file-section"
    padding: 6
    leftPadding: 12
    rightPadding: 12

    contentItem: RowLayout {
        spacing: 10

        SymbolIcon {
            source: "../icons/folder.svg"
            tint: header.palette.highlight
            size: 14
        }
        Label {
            objectName: "kb-file-section-title"
            Layout.fillWidth: true
            text: header.pane.targetProject
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        PushButton {
            objectName: "kb-select-all"
            visible: header.pane.selecting
            flat: true
            text: header.pane.allPicked ? header.tr("取消全选 / Deselect all") : header.tr("全选 / Select all")
            onClicked: header.pane.toggleSelectAll()
        }
        PushButton {
            objectName: "kb-delete-picked"
            visible: header.pane.selecting
            enabled: header.pane.pickedCount > 0
            flat: true
            text: header.pane.pair("删除 %@ 个", "Delete %@", String(header.pane.pickedCount), header.uiLang)
            palette.buttonText: "red"
            onClicked: header.pane.beginDeletePicked()
        }
        PushButton {
            objectName: "kb-select-done"
            visible: header.pane.selecting
            flat: true
            text: header.tr("完成 / Done")
            onClicked: header.pane.finishSelecting()
        }
        PushButton {
            objectName: "kb-select"
            visible: !header.pane.selecting && header.pane.hasSelectable
            flat: true
            text: header.tr("选择 / Select")
            onClicked: header.pane.startSelecting()
        }
    }

    DropArea {
        anchors.fill: parent
        onDropped: drop => {
            if (header.pane.dropOnProject(drop.hasUrls ? drop.urls : [], drop.hasText ? drop.text : "", header.pane.targetProject))
                drop.acceptProposedAction()
        }
    }
}
