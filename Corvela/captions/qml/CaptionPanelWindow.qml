pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Session
import Pelnor.Captions
import Pelnor.Workspace

// The caption panel's window: the overlay's card filling it, and the workspace dock beside
// it. The program sets its flags, frame and level (CaptionPanel).
Window {
    id: root

    required property Engine engine
    readonly property WorkspaceDock dock: dockWindow.dock

    signal closeRequested()
    signal endRequested()
    signal settingsRequested()

    OverlayView {
        id: card
        objectName: "caption-overlay"
        anchors.fill: parent
        engine: root.engine
        onCloseRequested: root.closeRequested()
        onEndRequested: root.endRequested()
        onSettingsRequested: root.settingsRequested()
        onWorkspaceRequested: tab => root.dock.toggle(tab)
    }

    DockView {
        id: dockWindow
        objectName: "caption-dock"
        engine: root.engine
        overlay: root
    }
}
