pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Session
import Pelnor.Import

// Shows the import sheet whenever the controller's pipeline asks for it (a file dropped or
// opened), a new sheet each time; once the sheet has gone the pipeline is told.
Item {
    id: root

    required property Engine engine

    readonly property ImportPresence presence: ImportPresence {
        engine: root.engine
    }

    Loader {
        objectName: "import-presenter"
        active: root.presence.presented
        sourceComponent: ImportSheetDialog {
            engine: root.engine
            visible: true
            Component.onDestruction: root.presence.sheetGone()
        }
    }
}
