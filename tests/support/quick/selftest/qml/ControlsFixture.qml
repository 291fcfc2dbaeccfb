import QtQuick
import QtQuick.Controls
import Pelnor.Controls

// The shared input controls on the window's own background, one of each state whose frame or
// mark must read in either scheme.
Item {
    id: root
    width: 360
    height: 420

    // Keyboard focus on the last switch, as Tab gives it.
    function focusSwitch() {
        focused.forceActiveFocus(Qt.TabFocusReason);
    }

    Column {
        x: 20
        y: 10
        spacing: 8

        FramedCheckBox {
            objectName: "check-off"
            text: "Only this line"
        }
        FramedCheckBox {
            objectName: "check-on"
            text: "Keep in the vocabulary"
            checked: true
        }
        FramedSwitch {
            objectName: "switch-off"
            text: "Global shortcuts"
        }
        FramedSwitch {
            objectName: "switch-on"
            text: "Meeting notes"
            checked: true
        }
        FramedTextField {
            objectName: "field"
            width: 200
            text: "budget"
        }
        FramedComboBox {
            objectName: "combo"
            width: 200
            model: ["Microphone", "System audio"]
        }
        FramedSlider {
            objectName: "slider"
            width: 200
            value: 0.3
        }
        FramedProgressBar {
            objectName: "progress"
            width: 200
            height: 8
            value: 0
        }
        Row {
            spacing: 8

            ToggleButton {
                objectName: "toggle-on"
                text: "Record the location"
                checked: true
            }
            PushButton {
                objectName: "push"
                text: "Import a recording or video"
            }
        }
        Row {
            spacing: 8

            MenuPicker {
                objectName: "picker"
                width: 200
                text: "English"
            }
            TabBar {
                background: null

                FramedTabButton {
                    objectName: "tab-on"
                    text: "Q&&A"
                }
            }
        }
        Spinner {
            objectName: "spinner"
            width: 20
            height: 20
            running: true
        }
        FramedSwitch {
            id: focused
            objectName: "switch-focus"
            text: "Record the location"
            checked: true
        }
    }
}
