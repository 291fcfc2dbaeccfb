pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// A control's tool tip, attached to the control once it is first shown. A window made with
// attached tool tips makes the shared tool tip of its style before its first frame, when its
// palette is handed down; this one waits for the first hover.
QtObject {
    id: tip

    required property Item control
    property bool shown: false
    property string text: ""
    property int delay: 0
    property bool attached: false

    onShownChanged: {
        if (tip.shown && !tip.attached) {
            tip.attached = true
            tip.control.ToolTip.delay = tip.delay
            tip.control.ToolTip.text = tip.text
        }
        if (tip.attached) {
            tip.control.ToolTip.visible = tip.shown
        }
    }
    onTextChanged: {
        if (tip.attached) {
            tip.control.ToolTip.text = tip.text
        }
    }
}
