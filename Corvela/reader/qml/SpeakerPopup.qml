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

    // Under its element, or above it where the window has no room below; never past the
    // window's edges.
    function place() {
        const owner = root.parent;
        if (!owner || !owner.Window.window) {
            return;
        }
        const below = owner.height + 4;
        const room = owner.Window.height - owner.mapToItem(null, 0, below).y - root.margins;
        root.y = root.implicitHeight <= room ? below : -root.implicitHeight - 4;
    }

    margins: 8
    padding: 0
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: PopupFrame {
        fill: root.palette.window
        frame: root.palette.dark
        shadow: root.palette.shadow
    }
    onAboutToShow: root.place()
    onImplicitHeightChanged: {
        if (root.opened) {
            root.place();
        }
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
