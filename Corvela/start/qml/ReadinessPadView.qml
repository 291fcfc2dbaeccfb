pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Start
import Pelnor.Controls

// The readiness pad of the start screen's card: the summary line, which opens into every item
// of the checklist, and while closed the items that keep the session from starting.
ColumnLayout {
    id: root

    required property Engine engine
    // The AI setup is asked for (the setupAI fix).
    signal aiSetupRequested()

    readonly property ReadinessPad pad: ReadinessPad {
        engine: root.engine
        onAiSetupRequested: root.aiSetupRequested()
    }

    spacing: 10

    AbstractButton {
        id: header
        objectName: "pad-readiness"
        Layout.fillWidth: true
        implicitHeight: headerRow.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: root.pad.summary
        onClicked: root.pad.toggle()

        contentItem: RowLayout {
            id: headerRow
            spacing: 8

            Image {
                visible: root.pad.mark !== ""
                source: root.pad.mark === "attention" ? "../icons/readiness-attention.svg"
                                                      : "../icons/readiness-ok.svg"
                sourceSize: Qt.size(14, 14)
            }
            Label {
                objectName: "pad-readiness-summary"
                text: root.pad.summary
                textFormat: Text.PlainText
                color: root.pad.hasItems ? header.palette.windowText : header.palette.placeholderText
            }
            Spinner {
                visible: root.engine.readiness.checklist.checking
                running: visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            Item {
                Layout.fillWidth: true
            }
            IconImage {
                objectName: "pad-readiness-chevron"
                visible: root.pad.hasItems
                source: "../icons/chevron.svg"
                color: header.palette.placeholderText
                sourceSize: Qt.size(10, 10)
                rotation: root.pad.open ? 90 : 0
                Behavior on rotation {
                    NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
                }
            }
        }
    }

    Repeater {
        model: root.pad.rows

        delegate: ReadinessRowDelegate {
            Layout.fillWidth: true
            pad: root.pad
        }
    }
}
