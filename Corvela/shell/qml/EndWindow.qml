import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell
import Pelnor.Start

// The end-of-session window, as large as its form and no larger. Each showing fills the form
// in again; whenever the window goes without ending the session, listening comes back.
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

    onVisibleChanged: {
        if (window.visible)
            content.form.prepare()
        else
            content.form.disappeared()
    }

    EndSessionView {
        id: content
        objectName: "endSessionContent"
        anchors.fill: parent
        engine: window.engine
        onDone: window.app.endFormDone()
    }
}
