pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Workspace
import Pelnor.Controls

// The workspace's frame around its panels: the tab bar over a divider and the selected tab's
// panel. In the dock (`docked`) the bar also carries the dock-position menu, the pop-out and
// the collapse buttons, and its background drags the overlay with its dock, or with Shift
// detaches the dock and drags it alone.
ColumnLayout {
    id: root

    required property Engine engine
    property bool docked: false
    // The dock's position: "bottom", "right", "left" or "free".
    property string dockMode: "bottom"
    signal popOutClicked()
    signal collapseClicked()
    signal dockModePicked(string mode)

    readonly property Workspace workspace: Workspace {
        engine: root.engine
    }

    spacing: 0

    Item {
        id: bar
        Layout.fillWidth: true
        implicitHeight: barRow.implicitHeight + 16

        // Attached, the overlay moves and takes the dock along; with Shift the dock comes
        // free and moves alone.
        DragArea {
            objectName: "workspace-drag"
            anchors.fill: parent
            enabled: root.docked
            detachable: true
            onDetached: root.dockModePicked("free")
        }

        RowLayout {
            id: barRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 6
            spacing: 8

            TabBar {
                id: tabs
                objectName: "workspace-tabs"
                Layout.fillWidth: !root.docked
                Layout.preferredWidth: root.docked ? Math.min(360, tabs.implicitWidth) : -1
                currentIndex: root.workspace.questionsShown ? 1 : 0
                spacing: 4
                // The divider below the bar underlines the tabs.
                background: null
                onCurrentIndexChanged: {
                    if (tabs.currentIndex !== (root.workspace.questionsShown ? 1 : 0)) {
                        root.workspace.tab = tabs.currentIndex;
                    }
                }

                // Two fixed buttons whose titles follow the language: buttons made again for
                // new titles would take the bar back to the first tab.
                Repeater {
                    model: 2

                    delegate: FramedTabButton {
                        id: tab
                        required property int index
                        readonly property string title: root.workspace.tabTitles[tab.index] ?? ""
                        objectName: tab.index === 1 ? "workspace-tab-questions" : "workspace-tab-notes"
                        // A single "&" would mark a shortcut letter ("Q&A").
                        text: tab.title.replace("&", "&&")
                        icon.source: tab.index === 1 ? "../icons/questions.svg" : "../icons/notes.svg"
                        icon.color: tab.palette.buttonText
                        width: tab.implicitWidth
                        Accessible.name: tab.title
                    }
                }
            }

            Item {
                visible: root.docked
                Layout.fillWidth: true
            }

            ToolButton {
                id: modeButton
                objectName: "dock-mode"
                visible: root.docked
                Layout.preferredWidth: 28
                display: AbstractButton.IconOnly
                text: root.workspace.modeMenuTitle
                icon.source: "../icons/" + root.workspace.modeIcon(root.dockMode) + ".svg"
                icon.color: modeButton.palette.placeholderText
                Accessible.name: root.workspace.modeMenuTitle
                ToolTip.visible: modeButton.hovered
                ToolTip.text: root.workspace.modeMenuHelp
                onClicked: modeMenu.popup(modeButton, 0, modeButton.height)

                FramedMenu {
                    id: modeMenu
                    objectName: "dock-mode-menu"
                    title: root.workspace.modeMenuTitle

                    MenuItem {
                        enabled: false
                        text: root.workspace.modeMenuTitle
                    }
                    MenuSeparator {}
                    Repeater {
                        model: root.workspace.modes

                        delegate: ChoiceMenuItem {
                            id: choice
                            required property string modelData
                            required property int index
                            objectName: "dock-mode-" + choice.modelData
                            text: root.workspace.modeTitles[choice.index] ?? ""
                            checked: root.dockMode === choice.modelData
                            icon.source: "../icons/dock-" + choice.modelData + ".svg"
                            icon.color: choice.palette.text
                            Accessible.name: choice.text
                            onTriggered: root.dockModePicked(choice.modelData)
                        }
                    }
                }
            }

            ToolButton {
                id: popOut
                objectName: "dock-popout"
                visible: root.docked
                display: AbstractButton.IconOnly
                text: root.workspace.popOutName
                icon.source: "../icons/pop-out.svg"
                icon.color: popOut.palette.placeholderText
                Accessible.name: root.workspace.popOutName
                ToolTip.visible: popOut.hovered
                ToolTip.text: root.workspace.popOutHelp
                onClicked: root.popOutClicked()
            }

            ToolButton {
                id: collapse
                objectName: "dock-collapse"
                visible: root.docked
                display: AbstractButton.IconOnly
                text: root.workspace.collapseName
                icon.source: "../icons/collapse.svg"
                icon.color: collapse.palette.placeholderText
                Accessible.name: root.workspace.collapseName
                ToolTip.visible: collapse.hovered
                ToolTip.text: root.workspace.collapseHelp
                onClicked: root.collapseClicked()
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: root.palette.mid
    }

    NotesView {
        objectName: "workspace-notes"
        visible: !root.workspace.questionsShown
        engine: root.engine
        workspace: root.workspace
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    QuoteDialog {
        engine: root.engine
    }

    QuestionsView {
        objectName: "workspace-questions"
        visible: root.workspace.questionsShown
        engine: root.engine
        workspace: root.workspace
        Layout.fillWidth: true
        Layout.fillHeight: true
    }
}
