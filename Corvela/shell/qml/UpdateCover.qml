import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Shell
import Pelnor.Controls

// The cover of a required update over a whole gated window.
Rectangle {
    id: cover
    required property UpdateGate gate
    objectName: "updateRequired"
    visible: gate !== null && gate.blocked
    color: palette.window

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(420, cover.width - 56)
        spacing: 14

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: cover.gate ? cover.gate.title : ""
            font.bold: true
            font.pixelSize: 20
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: cover.gate ? cover.gate.body : ""
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.maximumHeight: 220
            visible: cover.gate !== null && cover.gate.notes !== ""
            FramedTextArea {
                readOnly: true
                wrapMode: Text.Wrap
                text: cover.gate ? cover.gate.notes : ""
            }
        }
        AccentButton {
            objectName: "updateInstall"
            Layout.alignment: Qt.AlignHCenter
            visible: cover.gate !== null && !cover.gate.downloading && cover.gate.failure === ""
            text: cover.gate ? cover.gate.actionText : ""
            onClicked: cover.gate.install()
            onVisibleChanged: if (visible && cover.visible) cover.gate.installButtonShown()
            Component.onCompleted: if (visible && cover.visible) cover.gate.installButtonShown()
        }
        Spinner {
            Layout.alignment: Qt.AlignHCenter
            visible: cover.gate !== null && cover.gate.downloading
            running: visible
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: cover.gate !== null && cover.gate.downloading
            text: cover.gate ? cover.gate.progressText : ""
        }
        Label {
            objectName: "updateFailure"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "red"
            visible: cover.gate !== null && cover.gate.failure !== ""
            text: cover.gate ? cover.gate.failure : ""
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: cover.gate !== null && cover.gate.failure !== ""
            AccentButton {
                text: cover.gate ? cover.gate.retryText : ""
                onClicked: cover.gate.install()
            }
            PushButton {
                text: cover.gate ? cover.gate.downloadPageText : ""
                onClicked: cover.gate.openDownloadPage()
            }
        }
    }
}
