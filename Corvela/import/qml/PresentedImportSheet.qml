pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Import

// The import sheet as the presenter shows it: visible at once, and the pipeline told once it
// has gone.
ImportSheetDialog {
    id: sheet

    required property ImportPresence presence

    visible: true
    Component.onDestruction: sheet.presence.sheetGone()
}
