pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Controls

// An entry for an API key, masked until the user reveals it. Revealing swaps the mask only:
// the text, the cursor and the keyboard focus stay where they are.
RowLayout {
    id: root

    required property Engine engine
    // The entry's label and placeholder, shown as given.
    property string title: ""
    // The key; the user of the field owns it.
    property alias text: entry.text
    property bool revealed: false
    // Return in the entry.
    signal submitted()

    readonly property InterfaceText hideText: InterfaceText {
        engine: root.engine
        source: "隐藏 Key 原文 / Hide the key"
    }
    readonly property InterfaceText showText: InterfaceText {
        engine: root.engine
        source: "显示 Key 原文 / Show the key"
    }

    spacing: 8

    FramedTextField {
        id: entry
        objectName: "api-key-entry"
        Layout.fillWidth: true
        placeholderText: root.title
        Accessible.name: root.title
        echoMode: root.revealed ? TextInput.Normal : TextInput.Password
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                          | (root.revealed ? Qt.ImhNone : Qt.ImhHiddenText)
        onAccepted: root.submitted()
    }

    ToolButton {
        id: reveal
        objectName: "api-key-reveal"
        // Reached by Tab; a click leaves the focus where it is.
        focusPolicy: Qt.TabFocus
        icon.source: root.revealed ? "../icons/eye-slash.svg" : "../icons/eye.svg"
        icon.color: reveal.palette.placeholderText
        display: AbstractButton.IconOnly
        text: root.revealed ? root.hideText.text : root.showText.text
        Accessible.name: reveal.text
        ToolTip.visible: reveal.hovered
        ToolTip.text: reveal.text
        onClicked: root.revealed = !root.revealed
    }
}
