pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Knowledge

// One project of the strip: its name and file count, tinted while it is the current project.
// A click makes it current; its context menu holds the project's actions; files dropped on it
// go into it and a dragged file row moves there.
Button {
    id: chip

    required property KnowledgePane pane
    required property int index
    required property string name
    required property int files
    required property bool current
    required property string rowName

    objectName: chip.rowName
    Accessible.name: chip.name
    padding: 4
    leftPadding: 8
    rightPadding: 8
    font.pixelSize: 12
    ToolTip.visible: chip.hovered
    ToolTip.text: chip.pane.text("点击设为当前项目：问答只在它里面找，会议记录也存进去；把文件拖到这里可移入；右键可导出 / Click to make it current: answers search only this project and records are saved into it; drop files here to move; right-click to export", chip.pane.engine.uiLang)
    onClicked: chip.pane.setTarget(chip.name)

    contentItem: RowLayout {
        spacing: 4

        Label {
            text: chip.name
            textFormat: Text.PlainText
            font.pixelSize: chip.font.pixelSize
            font.bold: chip.current
            color: chip.palette.buttonText
        }
        Label {
            text: String(chip.files)
            font.pixelSize: chip.font.pixelSize
            color: chip.palette.placeholderText
        }
    }

    // The current project's chip is tinted with the accent colour, the others stay plain.
    background: Rectangle {
        implicitHeight: 24
        radius: 4
        color: chip.current ? Qt.alpha(chip.palette.highlight, 0.22) : chip.palette.button
        border.width: 1
        border.color: chip.current ? chip.palette.highlight : chip.palette.mid
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: actions.popup()
    }
    ProjectActionsMenu {
        id: actions
        pane: chip.pane
        project: chip.name
    }
    DropArea {
        anchors.fill: parent
        onDropped: drop => {
            if (chip.pane.dropOnProject(drop.hasUrls ? drop.urls : [], drop.hasText ? drop.text : "", chip.name))
                drop.acceptProposedAction()
        }
    }
}
