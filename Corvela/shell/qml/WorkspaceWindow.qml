import QtQuick
import QtQuick.Controls
import Pelnor.Shell

// The notes and questions of the running session in a window of their own.
ApplicationWindow {
    id: window
    required property PelnorApp app
    objectName: "workspace"
    width: 560
    height: 680

    Item {
        objectName: "workspaceContent"
        anchors.fill: parent
    }
}
