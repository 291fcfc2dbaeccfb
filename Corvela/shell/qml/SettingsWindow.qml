import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell

// The settings window.
ApplicationWindow {
    id: window
    required property PelnorApp app
    required property Engine engine
    objectName: "settings"
    width: 640
    height: 520

    Item {
        objectName: "settingsContent"
        anchors.fill: parent
    }
}
