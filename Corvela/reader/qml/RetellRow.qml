pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Reader
import Pelnor.Controls

// The row over the page while the record's speakers are told apart again from the recording:
// how far the work is, in whole percent, with its Cancel, over a bar of the same progress.
Pane {
    id: root

    required property RecordReaderModel reader
    readonly property string lang: root.reader.engine ? root.reader.engine.uiLang : ""

    objectName: "reader-retell-row"
    Accessible.name: "reader-retell-row"
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8

    contentItem: ColumnLayout {
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            Label {
                objectName: "reader-retell-text"
                Layout.fillWidth: true
                text: root.reader.retellText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.features: { "tnum": 1 }
            }
            Item {
                Layout.minimumWidth: 8
            }
            PushButton {
                objectName: "reader-retell-cancel"
                text: root.reader.text("取消 / Cancel", root.lang)
                Accessible.name: text
                onClicked: root.reader.cancelRetell()
            }
        }
        FramedProgressBar {
            objectName: "reader-retell-progress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: root.reader.retellFraction
        }
    }
}
