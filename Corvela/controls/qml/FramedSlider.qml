pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The slider every screen uses: its track and handle framed in the scheme's Dark role, 3:1 off
// the window in either scheme, where Fusion's frames, shaded from the window, vanish in the
// dark; the part up to the handle filled with the highlight.
Slider {
    id: root

    background: Rectangle {
        x: root.leftPadding + (root.horizontal ? 0 : (root.availableWidth - width) / 2)
        y: root.topPadding + (root.horizontal ? (root.availableHeight - height) / 2 : 0)
        implicitWidth: root.horizontal ? 160 : 6
        implicitHeight: root.horizontal ? 6 : 160
        width: root.horizontal ? root.availableWidth : implicitWidth
        height: root.horizontal ? implicitHeight : root.availableHeight
        radius: 3
        color: root.palette.base
        border.color: root.enabled ? root.palette.dark : root.palette.mid

        // The part up to the handle: from the start of a horizontal track (its end where the
        // layout runs right to left), from the bottom of a vertical one.
        Rectangle {
            x: root.horizontal && root.mirrored ? parent.width - width : 0
            y: root.horizontal ? 0 : parent.height - height
            width: root.horizontal ? root.position * parent.width : parent.width
            height: root.horizontal ? parent.height : root.position * parent.height
            radius: 3
            color: root.enabled ? root.palette.highlight : root.palette.mid
        }
    }
    handle: Rectangle {
        x: root.leftPadding + Math.round(root.horizontal
                                         ? root.visualPosition * (root.availableWidth - width)
                                         : (root.availableWidth - width) / 2)
        y: root.topPadding + Math.round(root.horizontal
                                        ? (root.availableHeight - height) / 2
                                        : root.visualPosition * (root.availableHeight - height))
        implicitWidth: 14
        implicitHeight: 14
        radius: 3
        color: root.pressed ? Qt.darker(root.palette.button, 1.15)
             : root.hovered && root.enabled ? Qt.lighter(root.palette.button, 1.1)
             : root.palette.button
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? root.palette.highlight
                    : root.enabled ? root.palette.dark : root.palette.mid
    }
}
