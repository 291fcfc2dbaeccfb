pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Session
import Pelnor.Workspace

// The workspace dock: a frameless tool window beside the caption overlay `overlay`, which the
// dock's view model places below, right or left of it, or leaves free where the user drops
// it. Attached, it is the overlay's child window and goes and comes with it.
Window {
    id: root

    required property Engine engine
    // The caption overlay's window.
    property Window overlay: null

    readonly property WorkspaceDock dock: WorkspaceDock {
        engine: root.engine
        panelFrame: root.overlay ? Qt.rect(root.overlay.x, root.overlay.y, root.overlay.width,
                                           root.overlay.height)
                                 : Qt.rect(0, 0, 0, 0)
        onFrameChanged: root.takeFrame()
        onPanelFrameRequested: frame => {
            if (root.overlay) {
                root.overlay.x = frame.x;
                root.overlay.y = frame.y;
                root.overlay.width = frame.width;
                root.overlay.height = frame.height;
            }
        }
    }

    // The dock's own frame, as the window manager reports it.
    function frameNow(): rect {
        return Qt.rect(root.x, root.y, root.width, root.height);
    }
    function takeFrame() {
        const frame = root.dock.frame;
        root.x = frame.x;
        root.y = frame.y;
        root.width = frame.width;
        root.height = frame.height;
    }

    flags: Qt.Tool | Qt.FramelessWindowHint
    color: "transparent"
    transientParent: root.dock.attached ? root.overlay : null
    visible: root.dock.shown && (!root.overlay || root.overlay.visible)
    minimumWidth: 260
    minimumHeight: 160
    title: workspace.workspace.tabTitles[workspace.workspace.questionsShown ? 1 : 0] ?? ""

    onXChanged: root.dock.moved(root.frameNow())
    onYChanged: root.dock.moved(root.frameNow())
    onWidthChanged: root.dock.resized(root.frameNow())
    onHeightChanged: root.dock.resized(root.frameNow())

    Rectangle {
        objectName: "dock-background"
        anchors.fill: parent
        radius: 16
        color: workspace.palette.base
        opacity: root.dock.backgroundOpacity
    }

    WorkspaceView {
        id: workspace
        objectName: "dock-workspace"
        anchors.fill: parent
        anchors.margins: 1
        engine: root.engine
        docked: true
        dockMode: root.dock.mode
        onPopOutClicked: root.dock.popOut()
        onCollapseClicked: root.dock.collapse()
        onDockModePicked: mode => root.dock.setMode(mode)
    }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.alpha(workspace.palette.windowText, 0.1)
    }

    // The dock has no frame of its own: its edges resize it through the window manager.
    Repeater {
        model: [Qt.LeftEdge, Qt.RightEdge, Qt.TopEdge, Qt.BottomEdge]

        delegate: MouseArea {
            id: edge
            required property int modelData
            readonly property bool side: edge.modelData === Qt.LeftEdge
                                         || edge.modelData === Qt.RightEdge
            objectName: "dock-edge-" + edge.modelData
            x: edge.modelData === Qt.RightEdge ? root.width - edge.width : 0
            y: edge.modelData === Qt.BottomEdge ? root.height - edge.height : 0
            width: edge.side ? 5 : root.width
            height: edge.side ? root.height : 5
            cursorShape: edge.side ? Qt.SizeHorCursor : Qt.SizeVerCursor
            onPressed: root.startSystemResize(edge.modelData)
        }
    }
}
