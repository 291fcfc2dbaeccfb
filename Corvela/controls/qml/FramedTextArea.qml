pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// The text area every screen uses, framed as the text field is.
TextArea {
    id: root

    background: TextFieldBackground {
        control: root
        border.color: root.activeFocus ? root.palette.highlight
                    : root.enabled ? root.palette.dark : root.palette.mid
    }
}
