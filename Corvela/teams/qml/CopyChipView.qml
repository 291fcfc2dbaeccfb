pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Teams

// A value to copy into the registration: the value, selectable, and its copy button, which
// shows a check while this value is the one last copied.
Rectangle {
    id: root

    required property TeamsSetupView setup
    required property string value
    required property string copyText
    required property string copiedText
    readonly property bool isCopied: root.setup.copied === root.value

    implicitHeight: row.implicitHeight + 8
    Layout.fillWidth: true
    radius: 8
    color: Qt.alpha(root.palette.text, 0.06)

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 6
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 8

        TextEdit {
            text: root.value
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.family: "monospace"
            color: root.palette.text
            selectionColor: root.palette.highlight
            selectedTextColor: root.palette.highlightedText
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            clip: true
        }
        ToolButton {
            objectName: root.objectName + "-copy"
            flat: true
            icon.source: root.isCopied ? "../icons/copied.svg" : "../icons/copy.svg"
            // The copied tick keeps its green; the copy symbol takes the button's text colour.
            icon.color: root.isCopied ? "transparent" : root.palette.buttonText
            display: AbstractButton.IconOnly
            text: root.isCopied ? root.copiedText : root.copyText
            Accessible.name: text
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            onClicked: root.setup.copy(root.value)
        }
    }
}
