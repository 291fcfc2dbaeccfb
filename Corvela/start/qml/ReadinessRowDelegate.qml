pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Start
import Pelnor.Controls

// One item of the checklist: its state's icon, its text (with the download's progress while a
// model downloads) and its fix button.
RowLayout {
    id: row

    required property ReadinessPad pad
    required property string itemId
    required property string stateName
    required property string text
    required property int fix
    required property string fixTitle
    required property bool offersFix
    required property bool showsProgress

    objectName: "readiness-row-" + itemId
    spacing: 10
    Accessible.role: Accessible.ListItem
    Accessible.name: text

    Item {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        Layout.alignment: Qt.AlignTop

        Image {
            anchors.centerIn: parent
            visible: row.stateName !== "working"
            source: row.stateName === "ok" ? "../icons/readiness-ok.svg"
                  : row.stateName === "blocked" ? "../icons/readiness-attention.svg"
                  : "../icons/readiness-missing.svg"
            sourceSize: Qt.size(16, 16)
        }
        Spinner {
            anchors.fill: parent
            visible: row.stateName === "working"
            running: visible
        }
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true

        Label {
            id: itemText
            Layout.fillWidth: true
            text: row.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: row.stateName === "ok" ? itemText.palette.placeholderText
                                          : itemText.palette.windowText
        }
        RowLayout {
            objectName: "readiness-progress-" + row.itemId
            visible: row.showsProgress && row.pad.progress >= 0
            spacing: 8

            FramedProgressBar {
                from: 0
                to: 1
                value: Math.max(0, row.pad.progress)
                Layout.maximumWidth: 220
                Layout.fillWidth: true
            }
            Label {
                id: percent
                text: Math.floor(Math.max(0, row.pad.progress) * 100) + "%"
                font.pixelSize: 10
                font.features: { "tnum": 1 }
                color: percent.palette.placeholderText
            }
        }
    }

    Item {
        Layout.minimumWidth: 8
    }

    PushButton {
        objectName: "readiness-fix-" + row.itemId
        visible: row.offersFix
        // "&" would mark a shortcut letter ("Download & use").
        text: row.fixTitle.replace("&", "&&")
        Accessible.name: row.fixTitle
        Layout.alignment: Qt.AlignTop
        onClicked: row.pad.perform(row.fix)
    }
}
