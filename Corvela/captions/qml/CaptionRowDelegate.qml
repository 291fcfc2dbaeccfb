pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Captions
import Pelnor.Controls

// One row of the caption list: the speaker's tag above the line where a turn begins, the
// line's text, and under a translated line the words that were recognized.
Control {
    id: row

    required property CaptionOverlay overlay
    required property int index
    required property int lineId
    required property string text
    required property string original
    required property bool isStatus
    // The line's speaker slot, -1 for none.
    required property int speaker
    required property bool startsTurn
    required property int tagNumber
    required property string tagName
    required property bool picked
    // The list the row lies in: a drag from the row picks the rows it passes over.
    property ListView list

    readonly property bool showsOriginal: row.original !== "" && !row.isStatus
    // Over a dark background the row's text carries a faint shadow half a point below it, so
    // it stays legible over bright windows behind the panel; the light scheme has none. The
    // software renderer has no blur: the shadow is the text drawn once more, a pixel down.
    readonly property bool dark: row.palette.window.hslLightness < 0.5

    objectName: "caption-row-" + index
    Accessible.role: Accessible.ListItem
    Accessible.name: row.startsTurn ? row.tagName + ": " + row.text : row.text
    Accessible.selectable: !row.isStatus && row.lineId > 0
    Accessible.selected: row.picked
    // A new turn after the first row stands apart; a translated line keeps its original close.
    topInset: row.startsTurn && row.index > 0 ? 6 : 0
    bottomInset: row.showsOriginal ? 3 : 0
    topPadding: topInset + 2
    bottomPadding: bottomInset + 2
    leftPadding: 6
    rightPadding: 6

    // The pick highlight.
    background: Rectangle {
        radius: 6
        color: row.picked ? Qt.rgba(row.palette.highlight.r, row.palette.highlight.g,
                                    row.palette.highlight.b, 0.35) : "transparent"
        border.width: row.picked ? 1.5 : 0
        border.color: Qt.rgba(row.palette.highlight.r, row.palette.highlight.g,
                              row.palette.highlight.b, 0.9)
    }

    // A click (with Shift or Ctrl) picks the line; a drag of 10 points or more picks the rows
    // it passes over. Status lines take no clicks.
    MouseArea {
        id: pickArea
        objectName: "caption-pick-" + row.index
        anchors.fill: parent
        // Beneath the row's content, so that the speaker's tag takes its own clicks.
        z: -1
        enabled: !row.isStatus
        preventStealing: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton

        property point pressedAt
        property bool dragging: false

        // The row at `y` in the list's content, else the row nearest to it.
        function rowAt(y: real): int {
            const view = row.list;
            for (const probe of [y, y - 4, y + 4]) {
                const at = view.indexAt(0, probe);
                if (at >= 0) {
                    return at;
                }
            }
            return y < view.originY ? 0 : view.count - 1;
        }

        onPressed: mouse => {
            if (mouse.button === Qt.RightButton) {
                lineMenu.popup(pickArea, mouse.x, mouse.y);
                return;
            }
            pressedAt = Qt.point(mouse.x, mouse.y);
            dragging = false;
        }
        onPositionChanged: mouse => {
            if (!row.list || !(mouse.buttons & Qt.LeftButton)) {
                return;
            }
            if (!dragging && Math.hypot(mouse.x - pressedAt.x, mouse.y - pressedAt.y) < 10) {
                return;
            }
            dragging = true;
            const at = mapToItem(row.list.contentItem, mouse.x, mouse.y);
            row.overlay.dragRows(row.index, rowAt(at.y));
        }
        onReleased: {
            if (dragging) {
                row.overlay.endDrag();
            }
        }
        onClicked: mouse => {
            if (mouse.button === Qt.LeftButton && !dragging) {
                row.overlay.clickRow(row.index, (mouse.modifiers & Qt.ShiftModifier) !== 0,
                                     (mouse.modifiers & Qt.ControlModifier) !== 0);
            }
        }
    }

    // The line menu, made on its first use; a line without an id of its own (the partial
    // line) has copying only. An item's height follows whether it is offered, not its
    // visibility: that is false while the menu is closed, so the menu would open short and
    // grow only at its next layout, its last items below it.
    Loader {
        id: lineMenu
        active: false
        sourceComponent: FramedMenu {
            objectName: "caption-menu-" + row.index
            popupType: Popup.Window

            MenuItem {
                objectName: "caption-menu-copy-" + row.index
                text: row.overlay.copyText
                enabled: !row.overlay.picking || row.overlay.pickedCount > 0
                onTriggered: row.overlay.picking ? row.overlay.copyPicked()
                                                 : row.overlay.copyLine(row.index)
            }
            MenuItem {
                objectName: "caption-menu-pick-" + row.index
                readonly property bool offered: !row.overlay.picking && row.lineId > 0
                visible: offered
                height: offered ? implicitHeight : 0
                text: row.overlay.pickLinesText
                onTriggered: row.overlay.pickFrom(row.index)
            }
            MenuItem {
                objectName: "caption-menu-copy-all-" + row.index
                text: row.overlay.copyAllText
                onTriggered: row.overlay.copyTranscript()
            }
            MenuItem {
                objectName: "caption-menu-someone-else-" + row.index
                readonly property bool offered: !row.overlay.picking && row.lineId > 0
                                                && row.speaker >= 0
                visible: offered
                height: offered ? implicitHeight : 0
                text: row.overlay.someoneElseText
                onTriggered: lineAlert.open()
            }
        }

        // Opens where the right button was pressed, not where the platform last saw the pointer.
        function popup(over: Item, x: real, y: real) {
            active = true;
            (item as Menu).popup(over, x, y);
        }
    }

    // "Someone else said this line…": naming this line's speaker, the line's own alert made on
    // its first use.
    Loader {
        id: lineAlert
        anchors.fill: parent
        active: false
        sourceComponent: RenameAlertView {
            alert: RenameAlert {
                engine: row.overlay.engine
                speaker: row.speaker
                line: row.lineId
                named: true
            }
        }

        function open() {
            active = true;
            (item as RenameAlertView).alert.open("");
        }
    }

    // The tag stands above the first line of a turn, so every line's text starts at the same
    // edge whether or not a tag opens it.
    contentItem: ColumnLayout {
        spacing: 1

        Loader {
            Layout.alignment: Qt.AlignLeft
            active: row.startsTurn
            visible: active
            sourceComponent: SpeakerTagView {
                engine: row.overlay.engine
                speaker: row.speaker
                number: row.tagNumber
                name: row.tagName
                line: row.lineId
                size: row.overlay.tagSize
                rowIndex: row.index
            }
        }
        Label {
            objectName: "caption-text-" + row.index
            style: row.dark ? Text.Raised : Text.Normal
            styleColor: Qt.rgba(0, 0, 0, 0.6)
            Layout.fillWidth: true
            text: row.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: row.isStatus ? row.overlay.statusSize : row.overlay.fontSize
            font.weight: Font.Medium
            color: row.isStatus ? row.palette.placeholderText : row.palette.windowText
        }
        Label {
            objectName: "caption-original-" + row.index
            style: row.dark ? Text.Raised : Text.Normal
            styleColor: Qt.rgba(0, 0, 0, 0.6)
            Layout.fillWidth: true
            visible: row.showsOriginal
            text: row.original
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: row.overlay.originalSize
            color: row.palette.placeholderText
        }
    }
}
