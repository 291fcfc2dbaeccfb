pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Speakers
import Pelnor.Reader
import Pelnor.Controls

// One transcript line: its passage's heading when it starts one, then its text and
// translation, its editor while it is edited, or its pick row while lines are picked. A click
// anywhere on the row does what the page decides; a right click opens its menu. Rows are many
// and are made as they scroll in, so what a row shows only now and then (its heading, pick
// row, editor, speaker prompts and menu) is made only when it shows.
Item {
    id: root

    required property TranscriptPageModel page
    required property RecordReaderModel reader
    required property bool dark
    // The sheet's side padding: the text lies this far inside the row.
    property real inset: 0
    required property int index
    required property bool heading
    required property string speaker
    required property string time
    required property string text
    required property string translation
    required property bool highlighted
    required property bool playing
    required property bool picked

    // The page and the reader go before their rows when the reader closes: every binding
    // below reads them guarded, so that the rows' last updates find nothing rather than fail.
    readonly property bool editing: root.page?.editingLine === root.index
    readonly property bool pickRow: (root.page?.picking ?? false) && !root.editing

    implicitHeight: content.implicitHeight + content.anchors.topMargin + 4

    // The speaker prompt of the line (`single`) or of its passage under the element holding
    // it, made while the page holds that prompt open.
    component PromptLoader: Loader {
        id: prompt

        required property bool single

        anchors.fill: parent
        active: root.page?.promptLine === root.index && root.page?.promptSingle === prompt.single
        sourceComponent: Item {
            SpeakerPopup {
                page: root.page
                reader: root.reader
                line: root.index
                single: prompt.single
            }
        }
    }

    // The row's menu, made at its first right click.
    property Menu menu: null

    function click(button: int) {
        if (button === Qt.RightButton) {
            if (root.page.hasMenu(root.index)) {
                if (!root.menu) {
                    root.menu = menuComponent.createObject(root) as Menu;
                }
                root.menu.popup();
            }
        } else {
            root.page.tap(root.index);
        }
    }
    readonly property bool hasMenu: !root.editing && root.page !== null && !root.page.picking
                                    && (root.page.canPlay || root.page.canName || root.page.canEdit)
    readonly property bool tappable: root.page !== null && (root.page.linesTappable || root.page.picking)
    readonly property int buttons: (root.tappable ? Qt.LeftButton : Qt.NoButton)
                                   | (root.hasMenu ? Qt.RightButton : Qt.NoButton)

    SheetSlice {
        anchors.fill: parent
    }
    // The row's highlight reaches 8 points beyond the text on each side.
    Rectangle {
        id: band
        x: root.inset - 8
        width: root.width - 2 * root.inset + 16
        y: content.anchors.topMargin + (heading.active ? heading.height + content.spacing : 0) - 4
        height: root.height - y
        radius: 5
        color: root.playing ? Qt.alpha(root.palette.highlight, root.dark ? 0.32 : 0.18)
             : root.highlighted ? Qt.rgba(1, 0.84, 0, root.dark ? 0.28 : 0.42)
             : "transparent"
    }
    MouseArea {
        anchors.fill: band
        enabled: !root.editing
        acceptedButtons: root.buttons
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: mouse => root.click(mouse.button)
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: root.inset
        anchors.rightMargin: root.inset
        anchors.top: parent.top
        anchors.topMargin: root.heading && root.index > 0 ? 18 : 4
        spacing: 3

        Loader {
            id: heading
            active: root.heading
            visible: active
            Layout.bottomMargin: 2
            sourceComponent: RowLayout {
                spacing: 8

                ToolButton {
                    id: speakerButton
                    objectName: "speaker-" + root.index
                    visible: root.page?.canName ?? false
                    padding: 0
                    text: root.speaker
                    font.pointSize: 10
                    font.weight: Font.DemiBold
                    icon.source: "../icons/pencil.svg"
                    icon.width: 11
                    icon.height: 11
                    icon.color: root.palette.placeholderText
                    LayoutMirroring.enabled: true
                    Accessible.name: root.speaker
                    Accessible.description: root.page?.speakerHelp ?? ""
                    // Put away by a press until the pointer leaves: the press opens the
                    // speaker's box beside it.
                    property bool tipDismissed: false
                    onPressed: speakerButton.tipDismissed = true
                    onHoveredChanged: {
                        if (!speakerButton.hovered)
                            speakerButton.tipDismissed = false
                    }
                    ToolTip.visible: hovered && !speakerButton.tipDismissed
                    ToolTip.text: root.page?.speakerHelp ?? ""
                    ToolTip.delay: 600
                    onClicked: root.page.askSpeaker(root.index, false)

                    PromptLoader {
                        single: false
                    }
                }
                Label {
                    visible: !(root.page?.canName ?? true)
                    text: root.speaker
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    font.weight: Font.DemiBold
                }
                Label {
                    visible: root.time !== ""
                    text: root.time
                    textFormat: Text.PlainText
                    font.pointSize: 8
                    font.features: ({ "tnum": 1 })
                    color: root.palette.placeholderText
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            active: root.editing
            visible: root.editing
            onLoaded: forceActiveFocus()
            sourceComponent: LineEditView {
                reader: root.reader
                line: root.index
                onFinished: root.page.endEditing()
            }
        }

        Loader {
            Layout.fillWidth: true
            active: root.pickRow
            visible: active
            sourceComponent: Item {
                objectName: "pick-line-" + root.index
                implicitHeight: pickInner.implicitHeight
                Accessible.role: Accessible.CheckBox
                Accessible.name: root.text
                Accessible.checkable: true
                Accessible.checked: root.picked

                RowLayout {
                    id: pickInner
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8

                    PickMark {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 3
                        on: root.picked
                        uiLang: root.reader?.engine?.uiLang ?? ""
                    }
                    LineTexts {
                        Layout.fillWidth: true
                        text: root.text
                        translation: root.translation
                        selectable: false
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.page.tap(root.index)
                }
            }
        }

        LineTexts {
            id: texts
            objectName: "line-" + root.index
            visible: !root.editing && !root.pickRow
            Layout.fillWidth: true
            text: root.text
            translation: root.translation
            selectable: !(root.page?.linesTappable ?? true)
            Accessible.role: root.page?.canPlay ? Accessible.Button : Accessible.StaticText
            Accessible.name: root.text

            MouseArea {
                anchors.fill: parent
                enabled: !root.editing
                acceptedButtons: root.buttons
                cursorShape: root.page?.linesTappable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: mouse => root.click(mouse.button)
            }
            PromptLoader {
                single: true
            }
        }
    }

    // An optional item's height follows its own condition, not its visibility: that is false
    // while the menu is closed. The menu's list does not lay out while it is closed either, so
    // it lays out as the menu opens. Else the menu would open short and grow only at its next
    // layout.
    Component {
        id: menuComponent

        FramedMenu {
            id: lineMenu
            onAboutToShow: (lineMenu.contentItem as ListView)?.forceLayout()
            MenuItem {
                objectName: "line-menu-play"
                visible: root.page?.canPlay ?? false
                height: root.page?.canPlay ? implicitHeight : 0
                text: root.page?.playText ?? ""
                onTriggered: root.page.play(root.index)
            }
            MenuItem {
                objectName: "line-menu-copy"
                text: root.page?.copyLineText ?? ""
                onTriggered: root.page.copyLine(root.index)
            }
            MenuItem {
                objectName: "line-menu-pick"
                text: root.page?.pickText ?? ""
                onTriggered: root.page.startPicking(root.index)
            }
            MenuItem {
                objectName: "line-menu-edit"
                visible: root.page?.canEdit ?? false
                height: root.page?.canEdit ? implicitHeight : 0
                text: root.page?.editText ?? ""
                onTriggered: root.page.beginEditing(root.index)
            }
            MenuItem {
                objectName: "line-menu-speaker"
                visible: root.page?.canName ?? false
                height: root.page?.canName ? implicitHeight : 0
                text: root.page?.someoneElseText ?? ""
                onTriggered: root.page.askSpeaker(root.index, true)
            }
        }
    }
}
