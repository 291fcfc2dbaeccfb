pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pelnor.Controls

// The row that loads a further page: its button, or a small spinner while the page is read.
// The caller names the row; its button carries that name with "-button".
RowLayout {
    id: root

    required property string title
    required property bool loading
    signal triggered()

    Accessible.name: root.objectName

    Item {
        Layout.fillWidth: true
    }
    Spinner {
        objectName: root.objectName + "-busy"
        visible: root.loading
        running: root.loading
        Layout.preferredWidth: 22
        Layout.preferredHeight: 22
    }
    PushButton {
        objectName: root.objectName + "-button"
        visible: !root.loading
        flat: true
        text: root.title
        onClicked: root.triggered()
    }
    Item {
        Layout.fillWidth: true
    }
}
