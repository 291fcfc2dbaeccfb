pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell
import Pelnor.Library

// The start window: the projects, the records and the start of a session.
ApplicationWindow {
    id: window
    required property PelnorApp app
    required property Engine engine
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

        MainWindowView {
            anchors.fill: parent
            engine: window.engine
            onStarted: window.app.startedFromStartWindow()
            onSettingsRequested: window.app.menu.trigger("settings")
        }
    }

    // Made the first time a required update blocks the window, and kept from then on.
    Loader {
        id: cover
        readonly property bool wanted: window.app.gate !== null && window.app.gate.blocked
        anchors.fill: parent
        active: false
        onWantedChanged: cover.active = cover.active || cover.wanted
        Component.onCompleted: cover.active = cover.wanted
        sourceComponent: UpdateCover {
            gate: window.app.gate
        }
    }
}
