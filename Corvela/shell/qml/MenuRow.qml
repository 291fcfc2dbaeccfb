pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Shell

// The program's menu as a row of buttons, for desktops without a tray.
ToolBar {
    id: bar
    required property ShellMenu menu

    RowLayout {
        anchors.fill: parent
        Repeater {
            model: bar.menu ? bar.menu.items : []
            delegate: ToolButton {
                required property var modelData
                objectName: "menu-" + modelData.id
                visible: modelData.id !== "-"
                text: modelData.label
                onClicked: bar.menu.trigger(modelData.id)
            }
        }
        Item { Layout.fillWidth: true }
    }
}
