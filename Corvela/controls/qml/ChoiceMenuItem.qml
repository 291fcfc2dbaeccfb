pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// A menu row of a single choice: checked while it is the one chosen, drawn with a radio mark
// rather than a check box, its ring in the scheme's Dark role and its dot in the text colour,
// so that both read in the dark (Fusion greys the dot down to a faint one there). A picture
// with `framedIcon` gets a 1 px frame in the scheme's Mid role: a flag's white field would
// run into a light menu.
MenuItem {
    id: root

    property bool framedIcon: false

    checkable: true
    indicator: RadioIndicator {
        x: root.mirrored ? root.width - width - root.rightPadding : root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        control: root
        visible: root.checkable
        border.color: root.enabled ? root.palette.dark : root.palette.mid

        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: root.palette.text
            visible: root.checked
        }
    }

    // Over the picture's edge, where the row's label lays it out: after the mark's room, on
    // the row's leading side.
    Rectangle {
        readonly property real markRoom: root.checkable && root.indicator
                                         ? root.indicator.width + root.spacing : 0
        x: root.mirrored ? root.width - root.rightPadding - markRoom - width
                         : root.leftPadding + markRoom
        y: root.topPadding + (root.availableHeight - height) / 2
        // Above the label, which is stacked over the row's own children.
        z: 1
        width: root.icon.width
        height: root.icon.height
        visible: root.framedIcon && root.icon.source.toString() !== ""
        color: "transparent"
        border.color: root.palette.mid
    }
}
