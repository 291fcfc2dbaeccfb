pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Reader

// A borderless button that copies a text, worked out at the click by `provide`, and shows
// "Copied" for a moment after. `iconOnly` shows the symbol alone; the title stays its
// accessible name and tooltip.
ToolButton {
    id: root

    required property string title
    required property string uiLang
    property bool iconOnly: false
    property var provide: () => ""

    readonly property CopyAction copier: CopyAction {
        title: root.title
        uiLang: root.uiLang
    }

    text: root.copier.label
    display: root.iconOnly ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
    icon.source: "../icons/" + root.copier.iconName + ".svg"
    icon.width: 14
    icon.height: 14
    icon.color: root.palette.buttonText
    Accessible.name: root.copier.help
    ToolTip.visible: root.hovered
    ToolTip.text: root.copier.help
    ToolTip.delay: 600
    onClicked: root.copier.copy(root.provide())
}
