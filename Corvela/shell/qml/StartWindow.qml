import QtQuick
import QtQuick.Controls
import Pelnor.Shell

// The start window: the projects, the records and the start of a session.
ApplicationWindow {
    id: window
    required property PelnorApp app
    objectName: "start"
    width: 1120
    height: 740

    header: Column {
        MenuRow {
            objectName: "startMenu"
            width: parent.width
            menu: window.app.menu
            visible: window.app.menu.inWindow
        }
        UpdateNotice {
            width: parent.width
            gate: window.app.gate
        }
    }

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: window.app.menu.trigger("quit")
    }

    Item {
        objectName: "mainWindowContent"
        anchors.fill: parent
        enabled: !(window.app.gate && window.app.gate.blocked)
    }

    UpdateCover {
        anchors.fill: parent
        gate: window.app.gate
    }
}
