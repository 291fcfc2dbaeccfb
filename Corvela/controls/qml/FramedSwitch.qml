pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The switch every screen uses: off, a field-coloured track framed in the scheme's Dark role;
// on, a track filled with the highlight; both 3:1 off the window in either scheme, where
// Fusion's track and frame, shaded from the window and the button, vanish in the dark. Its
// knob reads on either track. Keyboard focus rings the track in the window's text colour,
// which stands off the window, the field and the highlight alike, where a ring in the
// highlight vanishes on the on track; the track gives up its own frame for the ring to lie on
// its fill.
Switch {
    id: root

    indicator: Rectangle {
        id: track
        implicitWidth: 40
        implicitHeight: 18
        x: root.text ? (root.mirrored ? root.width - width - root.rightPadding : root.leftPadding)
                     : root.leftPadding + (root.availableWidth - width) / 2
        y: root.topPadding + (root.availableHeight - height) / 2
        radius: 3
        color: root.checked ? root.palette.highlight : root.palette.base
        border.color: root.visualFocus ? track.color
                    : root.checked ? Qt.darker(root.palette.highlight, 1.2)
                    : root.enabled ? root.palette.dark : root.palette.mid

        Rectangle {
            x: Math.max(1, Math.min(parent.width - width - 1,
                                    root.visualPosition * parent.width - width / 2))
            y: 1
            width: 18
            height: parent.height - 2
            radius: 2
            // A mark 3:1 off the track under it: in the Dark role on the field, in the
            // highlighted text's colour on the highlight (the button's grey vanishes on both
            // in the dark).
            color: !root.enabled ? root.palette.mid
                 : root.checked ? root.palette.highlightedText : root.palette.dark
            border.color: root.checked ? Qt.darker(root.palette.highlight, 1.2)
                        : root.enabled ? root.palette.dark : root.palette.mid
            opacity: root.down ? 0.8 : 1

            Behavior on x {
                enabled: !root.down
                SmoothedAnimation { velocity: 200 }
            }
        }
        Rectangle {
            objectName: "focus-ring"
            anchors.fill: parent
            anchors.margins: -2
            visible: root.visualFocus
            radius: track.radius + 2
            color: "transparent"
            border.width: 2
            border.color: root.palette.windowText
        }
    }
}
