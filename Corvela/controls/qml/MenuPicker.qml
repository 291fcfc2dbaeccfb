pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A picker whose choices are rows of a menu (rows with flags or marks a drop-down list cannot
// draw): drawn as the drop-down list is, the choice at the leading edge and the list's arrow
// at the end, so that it reads as a picker beside FramedComboBox rows rather than as a button.
// `menu` opens below it on a click.
PushButton {
    id: root

    property Menu menu: null

    leftPadding: root.mirrored ? 4 + root.indicator.width + root.spacing : 4
    rightPadding: root.mirrored ? 4 : 4 + root.indicator.width + root.spacing
    topPadding: 4
    bottomPadding: 4

    contentItem: Label {
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.palette.buttonText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }
    indicator: ColorImage {
        x: root.mirrored ? 4 : root.width - width - 4
        y: root.topPadding + (root.availableHeight - height) / 2
        width: 20
        color: root.palette.buttonText
        source: "qrc:/qt-project.org/imports/QtQuick/Controls/Fusion/images/arrow.png"
        fillMode: Image.Pad
    }

    onClicked: root.menu?.popup(root, 0, root.height)
}
