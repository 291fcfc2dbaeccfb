pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// The text field every screen uses: framed in the scheme's Dark role, 3:1 off the window in
// either scheme (Fusion shades the frame from the window colour), in the highlight while
// typed in.
TextField {
    id: root

    background: TextFieldBackground {
        control: root
        border.color: root.activeFocus ? root.palette.highlight
                    : root.enabled ? root.palette.dark : root.palette.mid
    }
}
