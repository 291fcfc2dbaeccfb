import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell

// The notes and questions of the running session in a window of their own.
ApplicationWindow {
    id: window
    required property PelnorApp app
    required property Engine engine
    objectName: "workspace"
    width: 560
    height: 680

    header: UpdateNotice {
        gate: window.app.gate
    }

    Item {
        objectName: "workspaceContent"
        anchors.fill: parent
        enabled: !(window.app.gate && window.app.gate.blocked)
    }

    UpdateCover {
        anchors.fill: parent
        gate: window.app.gate
    }
}
