pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A symbol and a short text of the transcript header's row, in the footnote size and the
// secondary colour, on one line.
Row {
    id: root

    required property string icon
    required property string text
    property real maximumWidth: 10000

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    IconImage {
        anchors.verticalCenter: parent.verticalCenter
        source: "../icons/" + root.icon + ".svg"
        color: root.palette.placeholderText
        sourceSize.width: 13
        sourceSize.height: 13
    }
    Label {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.maximumWidth - 17)
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: 9
        color: root.palette.placeholderText
    }
}
