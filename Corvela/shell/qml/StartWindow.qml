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

    header: MenuRow {
        objectName: "startMenu"
        menu: window.app.menu
        visible: window.app.menu.inWindow
    }

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: window.app.menu.trigger("quit")
    }

    Item {
        objectName: "mainWindowContent"
        anchors.fill: parent
    }
}
