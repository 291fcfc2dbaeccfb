pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.impl
import QtQuick.Controls.Fusion.impl

// A button that stays in or out: while checked it is tinted with the highlight and framed in
// it, so that it reads as on in either scheme (Fusion only shades it a little darker).
PushButton {
    id: root

    checkable: true

    contentItem: IconLabel {
        spacing: root.spacing
        mirrored: root.mirrored
        display: root.display
        icon: root.icon
        text: root.text
        font: root.font
        color: root.palette.buttonText
        defaultIconColor: root.palette.buttonText
    }
    background: ButtonPanel {
        implicitWidth: 80
        implicitHeight: 26
        control: root
        color: root.checked ? Qt.tint(root.palette.button, Qt.alpha(root.palette.highlight, 0.3))
                            : Qt.darker(root.palette.button, 1.1)
        border.color: root.checked || root.visualFocus ? root.palette.highlight
                    : root.enabled ? root.palette.dark : root.palette.mid
    }
}
