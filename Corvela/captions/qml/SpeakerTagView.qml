pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Pelnor.Session
import Pelnor.Captions
import Pelnor.Controls

// The speaker's tag before a caption line: the name (with the voice's guess and "?") and a
// pencil in a capsule of the speaker's colour. A click renames the speaker; the right button
// opens the tag's menu (rename, take the voice's name, merge with another speaker).
AbstractButton {
    id: tagButton

    required property Engine engine
    // The line's speaker slot, its display number and name, the line's id (0: none), the text
    // size, and the row's index for the tag's identifiers.
    required property int speaker
    required property int number
    required property string name
    required property int line
    required property real size
    required property int rowIndex

    readonly property SpeakerTag tag: SpeakerTag {
        engine: tagButton.engine
        speaker: tagButton.speaker
        number: tagButton.number
        name: tagButton.name
        line: tagButton.line
    }

    objectName: "speaker-tag-" + rowIndex
    text: tagButton.tag.text
    // The trailing padding is part of the tap target.
    rightPadding: 28
    font.pixelSize: tagButton.size
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Button
    Accessible.name: tagButton.name
    Accessible.description: tagButton.tag.accessibleValue !== ""
                            ? tagButton.tag.accessibleValue + "; " + tagButton.tag.accessibleHint
                            : tagButton.tag.accessibleHint
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: tagButton.tag.helpText

    contentItem: Item {
        implicitWidth: capsule.width
        implicitHeight: capsule.height

        Rectangle {
            id: capsule
            width: Math.max(56, label.implicitWidth + 24)
            height: Math.max(30, label.implicitHeight + 8)
            radius: height / 2
            color: Qt.rgba(tagButton.tag.color.r, tagButton.tag.color.g, tagButton.tag.color.b,
                           0.15)

            RowLayout {
                id: label
                anchors.centerIn: parent
                spacing: 6

                Label {
                    objectName: "speaker-tag-text-" + tagButton.rowIndex
                    text: tagButton.text
                    textFormat: Text.PlainText
                    font: tagButton.font
                    color: tagButton.tag.color
                }
                Label {
                    text: "✎"
                    font.pixelSize: tagButton.size * 0.9
                    font.weight: Font.DemiBold
                    opacity: 0.8
                    color: tagButton.tag.color
                    Accessible.ignored: true
                }
            }
        }
    }
    background: null

    onClicked: {
        alertHost.used = true;
        tagButton.tag.startRename();
    }

    // The right button takes the press, so that the row's own menu does not open too.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: mouse => tagMenu.popup(tagButton, mouse.x, mouse.y)
    }

    // The tag's menu, made afresh at each opening so that it shows the speakers as they are.
    Loader {
        id: tagMenu
        active: false
        sourceComponent: FramedMenu {
            id: menu
            objectName: "speaker-tag-menu-" + tagButton.rowIndex
            popupType: Popup.Window

            MenuItem {
                objectName: "speaker-tag-rename-" + tagButton.rowIndex
                text: tagButton.tag.renameText
                onTriggered: {
                    alertHost.used = true;
                    tagButton.tag.startRename();
                }
            }
            MenuItem {
                id: voiceItem
                objectName: "speaker-tag-voice-" + tagButton.rowIndex
                text: tagButton.tag.voiceText
                onTriggered: {
                    alertHost.used = true;
                    tagButton.tag.acceptVoice();
                }
            }
            FramedMenu {
                id: mergeMenu
                objectName: "speaker-tag-merge-" + tagButton.rowIndex
                title: tagButton.tag.mergeText

                Instantiator {
                    model: tagButton.tag.mergeTargets
                    delegate: MenuItem {
                        required property var modelData
                        required property int index

                        objectName: "speaker-tag-merge-" + tagButton.rowIndex + "-" + index
                        text: modelData.name
                        onTriggered: {
                            alertHost.used = true;
                            tagButton.tag.mergeWith(modelData.slot);
                        }
                    }
                    onObjectAdded: (index, object) => mergeMenu.insertItem(index, object as MenuItem)
                    onObjectRemoved: (index, object) => mergeMenu.removeItem(object as MenuItem)
                }
            }

            Component.onCompleted: {
                if (tagButton.tag.voiceText === "") {
                    menu.removeItem(voiceItem);
                }
                if (tagButton.tag.mergeTargets.length === 0) {
                    menu.removeMenu(mergeMenu);
                }
            }
        }

        // Opens where the right button was pressed, not where the platform last saw the pointer.
        function popup(over: Item, x: real, y: real) {
            active = false;
            active = true;
            (item as Menu).popup(over, x, y);
        }
    }

    // The rename alert's popover and questions, made on the tag's first use.
    Loader {
        id: alertHost
        property bool used: false

        anchors.fill: parent
        active: used
        sourceComponent: RenameAlertView {
            alert: tagButton.tag.alert
        }
    }
}
