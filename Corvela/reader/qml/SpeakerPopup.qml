pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Reader
import Pelnor.Controls

// The speaker prompt of a line (`single`) or of its passage, under the element it belongs to,
// open while the page holds it; a click elsewhere closes it.
Popup {
    id: root

    required property TranscriptPageModel page
    required property RecordReaderModel reader
    required property int line
    required property bool single

    // The page and the reader may go first when the reader closes.
    readonly property bool wanted: root.page?.promptLine === root.line
                                   && root.page?.promptSingle === root.single

    y: parent ? parent.height + 4 : 0
    padding: 0
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: PopupFrame {
        fill: root.palette.window
        frame: root.palette.dark
        shadow: root.palette.shadow
    }
    onWantedChanged: root.wanted ? root.open() : root.close()
    onClosed: root.page?.dismissPrompt(root.line, root.single)
    Component.onCompleted: {
        if (root.wanted) {
            root.open();
        }
    }

    Loader {
        focus: true
        active: root.opened || root.wanted
        sourceComponent: RecordSpeakerView {
            reader: root.reader
            line: root.line
            single: root.single
            suggestions: root.reader?.nameSuggestions ?? []
            known: root.reader?.knownNames ?? []
            onFinished: root.page.closePrompt()
        }
    }
}
