pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.impl

// An action that throws something away (discard, delete, clear): the desktop's button with
// its text and frame in the warning red of the scheme, so that it is not pressed by habit.
PushButton {
    id: root

    // The palette has no role for warnings: a red of the scheme's lightness that reads 4.5:1
    // on the button in either scheme.
    readonly property color negative: root.palette.button.hslLightness < 0.5 ? "#ff8a80"
                                                                             : "#b3261e"

    contentItem: IconLabel {
        spacing: root.spacing
        mirrored: root.mirrored
        display: root.display
        icon: root.icon
        text: root.text
        font: root.font
        color: root.enabled ? root.negative : root.palette.buttonText
        defaultIconColor: root.enabled ? root.negative : root.palette.buttonText
    }
    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 26
        radius: 3
        color: root.down ? Qt.darker(root.palette.button, 1.15) : root.palette.button
        border.width: root.visualFocus ? 2 : 1
        border.color: root.enabled ? root.negative : root.palette.dark
    }
}
