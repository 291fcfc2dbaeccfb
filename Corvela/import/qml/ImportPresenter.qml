pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Session
import Pelnor.Import

// Shows the import sheet whenever the controller's pipeline asks for it (a file dropped or
// opened), a new sheet each time; once the sheet has gone the pipeline is told. The sheet is
// named, not declared, so that its screens load when a file is first imported.
Item {
    id: root

    required property Engine engine

    readonly property ImportPresence presence: ImportPresence {
        engine: root.engine
    }

    Loader {
        id: sheet
        objectName: "import-presenter"
        active: root.presence.presented
        onActiveChanged: sheet.present()
        Component.onCompleted: sheet.present()

        // A new sheet each time it becomes active.
        function present() {
            if (!sheet.active)
                sheet.source = ""
            else if (sheet.source.toString() === "")
                sheet.setSource(Qt.createComponent("Pelnor.Import", "PresentedImportSheet").url,
                                { engine: root.engine, presence: root.presence })
        }
    }
}
