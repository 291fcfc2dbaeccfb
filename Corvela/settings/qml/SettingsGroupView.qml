pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One section of the settings form: its header, its rows in a frame, and its footer when it
// has one.
ColumnLayout {
    id: root

    property string title
    property string footer
    default property alias content: body.data

    spacing: 6

    Label {
        text: root.title
        textFormat: Text.PlainText
        font.bold: true
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    Frame {
        Layout.fillWidth: true

        ColumnLayout {
            id: body
            anchors.fill: parent
            spacing: 10
        }
    }
    Label {
        id: footerText
        visible: root.footer !== ""
        text: root.footer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: footerText.palette.placeholderText
        Layout.fillWidth: true
    }
    // Takes what height the section is given beyond its own, so it stays at the top.
    Item {
        Layout.fillHeight: true
    }
}
