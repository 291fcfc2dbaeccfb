pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Dialogs
import Pelnor.Controls

// The file dialog of a FileChooser, made when it first opens; it opens at once.
FileDialog {
    id: panel

    required property FileChooser chooser

    objectName: panel.chooser.objectName
    fileMode: panel.chooser.mode === FileChooser.SaveFile ? FileDialog.SaveFile
            : panel.chooser.mode === FileChooser.OpenFiles ? FileDialog.OpenFiles
            : FileDialog.OpenFile
    title: panel.chooser.title
    nameFilters: panel.chooser.nameFilters

    function show() {
        if (panel.chooser.suggestedName === "") {
            panel.open()
            return
        }
        panel.selectedFile = panel.currentFolder.toString() + "/" + panel.chooser.suggestedName
        ProposedName.open(panel)
    }

    onAccepted: {
        panel.chooser.selectedFile = panel.selectedFile
        panel.chooser.selectedFiles = panel.selectedFiles
        panel.chooser.accepted()
    }
    onRejected: panel.chooser.rejected()
    Component.onCompleted: panel.show()

    readonly property Connections reopening: Connections {
        target: panel.chooser
        function onReopened() {
            panel.show()
        }
    }
}
