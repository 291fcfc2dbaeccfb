import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Shell
import Pelnor.Controls

// The thin bar of an optional update above a gated window's content.
Pane {
    id: bar
    required property UpdateGate gate
    objectName: "updateNotice"
    visible: gate !== null && gate.noticed
    padding: 8
    leftPadding: 14
    rightPadding: 14

    RowLayout {
        anchors.fill: parent
        spacing: 8
        Label {
            text: bar.gate ? bar.gate.noticeText : ""
        }
        Item { Layout.fillWidth: true }
        PushButton {
            objectName: "updateNoticeButton"
            text: bar.gate ? bar.gate.updateText : ""
            onClicked: bar.gate.install()
        }
    }
}
