pragma ComponentBehavior: Bound

import QtQuick

// A file or folder chooser whose dialog is made the first time it opens, so that the dialogs
// module loads then and not with the screen that offers it. It holds the dialog's settings and
// what the user chose, and reports the choice.
QtObject {
    id: chooser

    enum Mode {
        OpenFile,
        OpenFiles,
        SaveFile,
        Folder
    }

    property int mode: FileChooser.OpenFile
    property string title
    property list<string> nameFilters
    // For a save: the file name offered, in the folder the dialog opens in.
    property string suggestedName
    // The choice, once accepted.
    property url selectedFile
    property list<url> selectedFiles
    property url selectedFolder

    signal accepted()
    signal rejected()
    // Asks the dialog, once made, to open again.
    signal reopened()

    property QtObject panel: null

    function open() {
        if (chooser.panel) {
            chooser.reopened()
            return
        }
        const type = chooser.mode === FileChooser.Folder ? "FolderPanel" : "FilePanel"
        chooser.panel = Qt.createComponent("Pelnor.Controls", type).createObject(chooser, {
            chooser: chooser
        })
    }
}
