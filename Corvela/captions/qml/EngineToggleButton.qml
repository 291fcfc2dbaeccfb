pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Captions

// The recognizer switch: a small circle with the letter of the recognizer in use; a click
// asks for the other one.
AbstractButton {
    id: button

    required property CaptionOverlay overlay

    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.Button
    Accessible.name: button.overlay.recognizerLabel
    Accessible.description: button.overlay.recognizerValue
    ToolTip.visible: hovered
    ToolTip.text: button.overlay.recognizerHelp

    background: Rectangle {
        radius: width / 2
        color: button.overlay.precise ? button.overlay.preciseFill
                                      : Qt.rgba(button.palette.windowText.r,
                                                button.palette.windowText.g,
                                                button.palette.windowText.b, 0.1)
    }
    contentItem: Text {
        text: button.overlay.recognizerLetter
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 11
        font.bold: true
        color: button.overlay.precise ? button.overlay.preciseLetter : button.palette.windowText
    }
    onClicked: button.overlay.switchRecognizer()
}
