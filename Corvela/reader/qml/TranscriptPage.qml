pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Speakers
import Pelnor.Reader

// The transcript of the shown record as a sheet of paper: the header with the title, the
// meeting's time, place and project and the copy of the whole transcript, then every line
// under its passage's speaker heading, with its translation. Rows are built as they scroll in,
// and scrolled to by line index, centred. While lines are picked, the pick bar lies over the
// bottom with their count, Cancel and Copy.
Item {
    id: root

    required property RecordReaderModel reader
    property bool compact: false
    // Room kept free below the rows for the playback bar.
    property real footRoom: 0

    readonly property TranscriptPageModel page: TranscriptPageModel {
        reader: root.reader
    }
    readonly property bool dark: root.palette.window.hslLightness < 0.5
    readonly property real sheetWidth: Math.min(780, root.width - 2 * root.outer)
    readonly property real outer: root.compact ? 10 : 20
    readonly property real innerSide: root.compact ? 20 : 44
    readonly property real innerTop: root.compact ? 24 : 36
    readonly property real innerBottom: 56

    function scrollTo(line: int, animated: bool) {
        if (line < 0 || line >= rows.count) {
            return;
        }
        const from = rows.contentY;
        rows.positionViewAtIndex(line, ListView.Center);
        if (animated) {
            const to = rows.contentY;
            rows.contentY = from;
            scroll.to = to;
            scroll.restart();
        }
    }

    Component.onCompleted: root.scrollTo(root.reader.focusLine, false)
    Connections {
        target: root.reader
        function onFocusChanged() {
            root.scrollTo(root.reader.focusLine, true);
        }
        function onPlayingLineChanged() {
            root.scrollTo(root.reader.playingLine, true);
        }
    }

    ListView {
        id: rows
        objectName: "recordReader"
        anchors.fill: parent
        Accessible.name: "recordReader"
        Accessible.role: Accessible.List
        model: root.page.lines
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        leftMargin: (root.width - root.sheetWidth) / 2
        rightMargin: leftMargin
        topMargin: root.outer
        // While picking, the pick bar covers the bottom instead of the playback bar.
        bottomMargin: root.outer + (root.page.picking ? pickBar.height : root.footRoom)
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        NumberAnimation {
            id: scroll
            target: rows
            property: "contentY"
            duration: 300
            easing.type: Easing.InOutQuad
        }

        header: Item {
            objectName: "transcript-sheet"
            width: root.sheetWidth
            implicitHeight: root.innerTop + header.implicitHeight
            SheetSlice {
                anchors.fill: parent
                first: true
            }
            TranscriptHeader {
                id: header
                x: root.innerSide
                y: root.innerTop
                width: root.sheetWidth - 2 * root.innerSide
                page: root.page
                reader: root.reader
            }
        }

        footer: Item {
            width: root.sheetWidth
            implicitHeight: root.innerBottom
            SheetSlice {
                anchors.fill: parent
                last: true
            }
        }

        delegate: TranscriptRowDelegate {
            width: root.sheetWidth
            inset: root.innerSide
            page: root.page
            reader: root.reader
            dark: root.dark
        }
    }

    LinePickBar {
        id: pickBar
        objectName: "pick-bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: Math.min(root.width, root.sheetWidth + 24)
        visible: root.page.picking
        count: root.page.pickedCount
        uiLang: root.reader.engine ? root.reader.engine.uiLang : ""
        onCopy: root.page.copyPicked()
        onDone: root.page.stopPicking()
    }

    RecordingBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.reader.hasAudio && !root.reader.lineOpen && root.reader.player.state !== "none"
        player: root.reader.player
        reader: root.reader
        blocked: root.reader.engine ? root.reader.engine.eventActive : false
    }
}
