pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Dialogs
import Pelnor.Controls

// The folder dialog of a FileChooser, made when it first opens; it opens at once.
FolderDialog {
    id: panel

    required property FileChooser chooser

    objectName: panel.chooser.objectName
    title: panel.chooser.title

    onAccepted: {
        panel.chooser.selectedFolder = panel.selectedFolder
        panel.chooser.accepted()
    }
    onRejected: panel.chooser.rejected()
    Component.onCompleted: panel.open()

    readonly property Connections reopening: Connections {
        target: panel.chooser
        function onReopened() {
            panel.open()
        }
    }
}
