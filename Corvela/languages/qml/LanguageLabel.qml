pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Controls

// A language menu's row: the language's flag (a globe for automatic detection) and its name
// in the interface language, its short label, or the caller's own name. A menu of one choice
// makes its rows checkable, and they show a radio mark.
ChoiceMenuItem {
    id: root

    required property Engine engine
    required property string code
    property bool short: false
    property string name: ""

    checkable: false

    readonly property LanguageTitle title: LanguageTitle {
        engine: root.engine
        code: root.code
        short: root.short
        name: root.name
    }

    objectName: "language-" + code
    text: title.text
    Accessible.name: title.text
    // Resolved here: a plain text would be resolved against the file that makes the row.
    icon.source: title.flagSource !== "" ? title.flagSource
               : title.showsGlobe ? Qt.resolvedUrl("../icons/globe.svg") : ""
    icon.width: 16
    icon.height: 16
    // Flags keep their own colours and are framed; the globe is a symbol in the text's.
    icon.color: title.flagSource !== "" ? "transparent"
              : root.highlighted ? root.palette.highlightedText : root.palette.text
    framedIcon: title.flagSource !== ""
}
