pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The shared switch with a label that wraps onto further lines in a narrow form instead of
// being cut off; the switch stays centred beside the lines. No side padding: its switch starts
// on the form's label column, under the labels of the rows around it.
FramedSwitch {
    id: root

    leftPadding: 0
    rightPadding: 0

    contentItem: Label {
        leftPadding: root.indicator && !root.mirrored ? root.indicator.width + root.spacing : 0
        rightPadding: root.indicator && root.mirrored ? root.indicator.width + root.spacing : 0
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
