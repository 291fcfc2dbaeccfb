pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T

// A dialog made the first time it is wanted, not with the window, and kept from then on: it
// opens whenever `wanted` turns true and closes when it turns false. A user's close leaves the
// state to the dialog's handlers, so the dialog is not bound to it.
Item {
    id: slot

    required property bool wanted
    required property Component dialog
    // The dialog, once made.
    property T.Popup item: null
    // Not before every binding of the slot has its value.
    property bool complete: false

    function follow() {
        if (!slot.complete)
            return
        if (!slot.item && slot.wanted)
            slot.item = slot.dialog.createObject(slot) as T.Popup
        if (!slot.item)
            return
        if (slot.wanted)
            slot.item.open()
        else
            slot.item.close()
    }
    onWantedChanged: slot.follow()
    Component.onCompleted: {
        slot.complete = true
        slot.follow()
    }
}
