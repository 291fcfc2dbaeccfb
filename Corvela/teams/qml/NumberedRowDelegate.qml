pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One numbered instruction of the setup wizard, with what it needs below its text (a button,
// values to copy).
RowLayout {
    id: root

    required property int number
    required property string text
    default property alias extra: column.data

    spacing: 10
    Layout.fillWidth: true

    Label {
        text: root.number
        font.weight: Font.DemiBold
        font.features: { "tnum": 1 }
        color: root.palette.placeholderText
        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: 18
        Layout.alignment: Qt.AlignTop
    }
    ColumnLayout {
        id: column

        spacing: 8
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop

        Label {
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
