pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Speakers
import Pelnor.Controls

// The bar of picking lines to copy: how many are picked, Cancel (done) and Copy (copy, then
// done), on a rounded card that casts a light shadow. The owner keeps the pick set.
Item {
    id: root

    // The number of picked lines.
    required property int count
    // The interface language shown; the texts follow it.
    required property string uiLang

    signal copy()
    signal done()

    implicitWidth: card.implicitWidth + 24
    implicitHeight: card.implicitHeight + 10

    Rectangle {
        // The shadow: 2 down, its blur approximated by a slightly larger shape.
        x: card.x - 1
        y: card.y + 1
        width: card.width + 2
        height: card.height + 3
        radius: 15
        color: Qt.rgba(root.palette.shadow.r, root.palette.shadow.g, root.palette.shadow.b, 0.15)
    }

    Pane {
        id: card
        x: 12
        width: root.width - 24
        height: root.height - 10
        leftPadding: 14
        rightPadding: 14
        topPadding: 10
        bottomPadding: 10
        background: Rectangle {
            radius: 14
            color: root.palette.window
            border.width: 1
            border.color: Qt.rgba(root.palette.windowText.r, root.palette.windowText.g,
                                  root.palette.windowText.b, 0.08)
        }

        contentItem: RowLayout {
            spacing: 12

            Label {
                id: label
                objectName: "pick-label"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: PickTexts.barLabel(root.count, root.uiLang)
                maximumLineCount: 1
                // Shrinks to 0.8 of its size before it elides.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(font.pixelSize * 0.8)
                font.pixelSize: 13
                elide: Text.ElideRight
                color: root.palette.placeholderText
            }
            Item {
                Layout.minimumWidth: 8
            }
            PushButton {
                objectName: "pick-cancel"
                text: PickTexts.cancel(root.uiLang)
                Accessible.name: text
                onClicked: root.done()
            }
            AccentButton {
                objectName: "pick-copy"
                text: PickTexts.copy(root.uiLang)
                enabled: root.count > 0
                Accessible.name: text
                onClicked: {
                    root.copy();
                    root.done();
                }
            }
        }
    }
}
