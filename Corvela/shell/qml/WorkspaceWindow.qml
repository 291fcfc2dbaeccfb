import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell
import Pelnor.Workspace

// The notes and questions of the running session in a window of their own: the workspace
// the dock pops out into, with the tabs and their panels only.
ApplicationWindow {
    id: window
    required property PelnorApp app
    required property Engine engine
    objectName: "workspace"
    width: 560
    height: 680
    minimumWidth: 520
    minimumHeight: 480

    header: UpdateNotice {
        gate: window.app.gate
    }

    WorkspaceView {
        objectName: "workspaceContent"
        anchors.fill: parent
        engine: window.engine
        enabled: !(window.app.gate && window.app.gate.blocked)
    }

    UpdateCover {
        anchors.fill: parent
        gate: window.app.gate
    }
}
