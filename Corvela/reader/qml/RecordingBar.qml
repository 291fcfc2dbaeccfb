pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Reader
import Pelnor.Controls

// The transport bar over the bottom of the transcript page: while the recording opens, a
// spinner; when it cannot be played, the reason; when ready, play/pause, the elapsed time, the
// position slider, the length, the chip of the passage played alone and the speed menu. While
// `blocked` (a live session runs) play/pause and the slider are disabled.
ToolBar {
    id: root

    required property RecordingPlayer player
    required property RecordReaderModel reader
    required property bool blocked
    readonly property string lang: root.reader.engine ? root.reader.engine.uiLang : ""

    function tr(pair: string): string {
        return root.reader.text(pair, root.lang)
    }

    objectName: "recording-bar"
    visible: root.player.state !== "none"
    topPadding: 8
    bottomPadding: 8
    leftPadding: 14
    rightPadding: 14

    // The bar's material, with a rule along its top edge.
    background: Rectangle {
        color: root.palette.window
        Rectangle {
            width: parent.width
            height: 1
            color: root.palette.mid
        }
    }

    contentItem: RowLayout {
        spacing: 12

        Spinner {
            visible: root.player.state === "loading"
            running: visible
            implicitWidth: 18
            implicitHeight: 18
        }
        IconImage {
            visible: root.player.state === "failed"
            source: "../icons/warning.svg"
            color: root.palette.placeholderText
            sourceSize.width: 14
            sourceSize.height: 14
        }
        Label {
            objectName: "recording-status"
            visible: root.player.state === "loading" || root.player.state === "failed"
            Layout.fillWidth: true
            font.pointSize: 9
            color: root.palette.placeholderText
            text: root.player.state === "loading"
                  ? root.tr("正在取回录音… / Fetching the recording…")
                  : root.tr("这段录音无法播放 / This recording cannot be played")
        }

        ToolButton {
            objectName: "recording-play"
            visible: root.player.state === "ready"
            enabled: !root.blocked
            implicitWidth: 32
            implicitHeight: 32
            display: AbstractButton.IconOnly
            icon.source: root.player.isPlaying ? "../icons/pause.svg" : "../icons/play.svg"
            icon.width: 18
            icon.height: 18
            icon.color: root.palette.buttonText
            text: root.player.isPlaying ? root.tr("暂停 / Pause") : root.tr("播放 / Play")
            Accessible.name: text
            ToolTip.visible: hovered
            ToolTip.text: root.blocked
                          ? root.tr("会议进行中，结束后再播放 / A session is running; play after it ends")
                          : root.tr("播放或暂停录音 / Play or pause the recording")
            onClicked: root.player.toggle()
        }
        Label {
            objectName: "recording-elapsed"
            visible: root.player.state === "ready"
            text: root.player.positionText
            font.pointSize: 8
            font.features: ({ "tnum": 1 })
            color: root.palette.placeholderText
        }
        FramedSlider {
            objectName: "recording-position"
            visible: root.player.state === "ready"
            Layout.fillWidth: true
            enabled: !root.blocked
            from: 0
            to: root.player.sliderEnd
            value: root.player.position
            Accessible.name: root.tr("播放位置 / Position")
            onMoved: root.player.seek(value)
        }
        Label {
            objectName: "recording-duration"
            visible: root.player.state === "ready"
            text: root.player.durationText
            font.pointSize: 8
            font.features: ({ "tnum": 1 })
            color: root.palette.placeholderText
        }
        PushButton {
            objectName: "recording-range"
            visible: root.player.state === "ready" && root.player.hasRange
            font.pointSize: 8
            icon.source: "../icons/xmark.svg"
            icon.width: 10
            icon.height: 10
            icon.color: root.palette.buttonText
            text: root.tr("只播这一段 / This passage only")
            Accessible.name: text
            ToolTip.visible: hovered
            ToolTip.text: root.tr("点一下回到整段录音 / Click to go back to the whole recording")
            onClicked: root.player.clearRange()
        }
        ToolButton {
            id: speed
            objectName: "recording-speed"
            visible: root.player.state === "ready"
            text: root.player.rateText
            font.pointSize: 8
            font.features: ({ "tnum": 1 })
            Accessible.name: text
            ToolTip.visible: hovered
            ToolTip.text: root.tr("播放速度 / Playback speed")
            onClicked: speeds.popup(speed, 0, -speeds.implicitHeight)

            FramedMenu {
                id: speeds
                title: root.tr("速度 / Speed")
                Repeater {
                    model: root.player.rates()
                    delegate: ChoiceMenuItem {
                        required property double modelData
                        required property int index
                        objectName: "recording-speed-" + index
                        text: root.player.rateTextOf(modelData)
                        checked: root.player.rate === modelData
                        onTriggered: root.player.rate = modelData
                    }
                }
            }
        }
    }
}
