import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell
import Pelnor.Library

// The render run's main window: the library alone on the target project, its sidebar drawn
// plainly, with or without the project's question page opened.
ApplicationWindow {
    id: window
    required property PelnorApp app
    required property Engine engine
    required property string initialProject
    required property bool initialAsk
    objectName: "mainSnapshot"
    width: 1180
    height: 760

    MainWindowView {
        anchors.fill: parent
        engine: window.engine
        initialKind: "project"
        initialProject: window.initialProject
        renderPlain: true
        initialAsk: window.initialAsk
    }
}
