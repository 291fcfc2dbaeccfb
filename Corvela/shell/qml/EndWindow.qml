import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell

// The end-of-session window, as large as its form and no larger.
ApplicationWindow {
    id: window
    required property PelnorApp app
    required property Engine engine
    objectName: "end"
    width: content.implicitWidth
    height: content.implicitHeight
    minimumWidth: content.implicitWidth
    maximumWidth: content.implicitWidth
    minimumHeight: content.implicitHeight
    maximumHeight: content.implicitHeight

    Item {
        id: content
        objectName: "endSessionContent"
        anchors.fill: parent
        implicitWidth: 520
        implicitHeight: 460
    }
}
