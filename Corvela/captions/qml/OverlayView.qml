pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Captions
import Pelnor.Workspace
import Pelnor.Controls

// The caption overlay's card: the header (a toolbar, or the pick bar while lines are picked)
// and, under it, the live captions, which follow the
// newest line until the user scrolls back to read; "Latest" brings them back. While the end
// form is open a banner lies over the captions.
Control {
    id: root

    required property Engine engine
    // The close button: the program quits.
    signal closeRequested()
    // The end button or "Show the dialog": the end form is asked for.
    signal endRequested()
    // The notes (0) or questions (1) command: the workspace dock on that tab.
    signal workspaceRequested(int tab)
    signal settingsRequested()

    readonly property CaptionOverlay overlay: CaptionOverlay {
        engine: root.engine
        onEndRequested: root.endRequested()
    }

    readonly property OverlayPickers pickers: OverlayPickers {
        engine: root.engine
        groupShown: root.visible && !root.overlay.picking && header.form !== "narrow"
    }

    readonly property TranscriptClearing clearing: TranscriptClearing {
        engine: root.engine
    }

    implicitWidth: 900
    implicitHeight: 160
    padding: 10

    background: Rectangle {
        radius: 16
        color: Qt.rgba(root.palette.base.r, root.palette.base.g, root.palette.base.b,
                       root.overlay.cardOpacity)
        border.width: 1
        border.color: Qt.rgba(root.palette.windowText.r, root.palette.windowText.g,
                              root.palette.windowText.b, 0.1)

        // The card's empty margins move the window.
        DragArea {
            objectName: "overlay-drag-card"
            anchors.fill: parent
        }
    }

    // Picking's keys, in this window only; Ctrl+A picks every line whether or not picking is on.
    PickKeys {
        active: root.overlay.picking
        onSelectAll: root.overlay.selectAll()
        onCopy: root.overlay.copyKey()
        onCancel: root.overlay.cancelPicking()
    }

    contentItem: ColumnLayout {
        spacing: 6

        // While lines are picked the pick bar stands in the toolbar's place.
        Control {
            objectName: "pick-bar"
            visible: root.overlay.picking
            Layout.fillWidth: true
            Layout.minimumHeight: 26
            leftPadding: 10
            rightPadding: 3
            font.pixelSize: 12
            font.weight: Font.Medium
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(root.palette.highlight.r, root.palette.highlight.g,
                               root.palette.highlight.b, 0.22)
            }
            contentItem: RowLayout {
                spacing: 8

                Label {
                    text: "✔"
                    color: root.palette.highlight
                }
                Label {
                    id: pickCount
                    objectName: "pick-count"
                    Layout.fillWidth: true
                    Layout.minimumWidth: shortMetrics.advanceWidth
                    text: longMetrics.advanceWidth <= width ? root.overlay.pickLongText
                                                            : root.overlay.pickShortText
                    elide: Text.ElideRight
                    color: root.palette.windowText

                    TextMetrics {
                        id: longMetrics
                        font: pickCount.font
                        text: root.overlay.pickLongText
                    }
                    TextMetrics {
                        id: shortMetrics
                        font: pickCount.font
                        text: root.overlay.pickShortText
                    }
                }
                Item {
                    Layout.minimumWidth: 4
                }
                PickBarButton {
                    objectName: "pick-cancel"
                    text: root.overlay.cancelText
                    onClicked: root.overlay.cancelPicking()
                }
                PickBarButton {
                    objectName: "pick-copy"
                    prominent: true
                    enabled: root.overlay.pickedCount > 0
                    text: root.overlay.copyText
                    onClicked: root.overlay.copyPicked()
                }
            }
        }

        // The widest toolbar that fits, tried in the order wide, medium, narrow.
        Item {
            id: header
            visible: !root.overlay.picking
            Layout.fillWidth: true
            Layout.minimumHeight: 26
            implicitHeight: Math.max(26, wideBar.implicitHeight)

            readonly property string form: wideBar.implicitWidth <= width ? "wide"
                                         : mediumBar.implicitWidth <= width ? "medium"
                                         : "narrow"

            // Beneath the toolbar: its gaps and the drag handle move the window.
            DragArea {
                objectName: "overlay-drag-header"
                anchors.fill: parent
            }

            OverlayToolbarView {
                id: wideBar
                form: "wide"
                visible: header.form === "wide"
                width: header.width
                anchors.verticalCenter: parent.verticalCenter
                engine: root.engine
                overlay: root.overlay
                pickers: root.pickers
                clearing: root.clearing
                onCloseRequested: root.closeRequested()
                onClearRequested: clearDialog.open()
                onWorkspaceRequested: tab => root.workspaceRequested(tab)
                onSettingsRequested: root.settingsRequested()
            }
            OverlayToolbarView {
                id: mediumBar
                form: "medium"
                visible: header.form === "medium"
                width: header.width
                anchors.verticalCenter: parent.verticalCenter
                engine: root.engine
                overlay: root.overlay
                pickers: root.pickers
                clearing: root.clearing
                onCloseRequested: root.closeRequested()
                onClearRequested: clearDialog.open()
                onWorkspaceRequested: tab => root.workspaceRequested(tab)
                onSettingsRequested: root.settingsRequested()
            }
            OverlayToolbarView {
                id: narrowBar
                form: "narrow"
                visible: header.form === "narrow"
                width: header.width
                anchors.verticalCenter: parent.verticalCenter
                engine: root.engine
                overlay: root.overlay
                pickers: root.pickers
                clearing: root.clearing
                onCloseRequested: root.closeRequested()
                onClearRequested: clearDialog.open()
                onWorkspaceRequested: tab => root.workspaceRequested(tab)
                onSettingsRequested: root.settingsRequested()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: captionList
                objectName: "captions-list"
                anchors.fill: parent
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                // Under the paused banner the captions would run into its bold line; nothing
                // here blurs them, so they are not drawn while it shows.
                opacity: root.overlay.pausedForEnding ? 0 : 1
                model: root.overlay.rows
                ScrollBar.vertical: ScrollBar {}

                delegate: CaptionRowDelegate {
                    id: captionRow
                    // While the list follows the newest line, a row that the list's top edge
                    // would cut in half is left out: the toolbar has whole lines under it.
                    readonly property bool cutAtTop: root.overlay.following
                                                   && captionRow.y < captionList.contentY - 0.5

                    width: captionList.width
                    overlay: root.overlay
                    list: captionList
                    opacity: captionRow.cutAtTop ? 0 : 1
                    enabled: !captionRow.cutAtTop
                }
                header: Label {
                    objectName: "captions-waiting"
                    // Not by its visibility, which is false until the overlay shows.
                    visible: captionList.count === 0
                    height: captionList.count === 0 ? implicitHeight : 0
                    leftPadding: 6
                    text: root.overlay.waitingText
                    color: root.palette.placeholderText
                }
                // The bottom anchor: the newest line stands above it.
                footer: Item {
                    width: captionList.width
                    height: 1
                }

                function report() {
                    root.overlay.scrolled(contentY - originY, height, contentHeight);
                }
                onContentYChanged: report()
                // Rows settle their height after they are laid out (wrapped text): a list that
                // follows stays on its newest line meanwhile, unless the user is scrolling.
                onContentHeightChanged: {
                    report();
                    if (root.overlay.following && !root.overlay.picking && !moving) {
                        positionViewAtEnd();
                    }
                }
                onHeightChanged: report()
                onMovingChanged: root.overlay.setUserScrolling(moving)
                Component.onCompleted: positionViewAtEnd()
                Component.onDestruction: root.overlay.leave()

                Connections {
                    target: root.overlay
                    function onScrollToNewest() {
                        captionList.positionViewAtEnd();
                    }
                }
            }

            Button {
                objectName: "captions-latest"
                visible: !root.overlay.following
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                text: "↓ " + root.overlay.latestText
                font.weight: Font.Medium
                flat: true
                leftPadding: 12
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                Accessible.name: root.overlay.latestHelp
                ToolTip.visible: hovered
                ToolTip.text: root.overlay.latestHelp
                background: Rectangle {
                    radius: height / 2
                    color: root.palette.button
                    border.width: 1
                    border.color: root.palette.mid
                }
                onClicked: root.overlay.showLatest()
            }

            Rectangle {
                objectName: "captions-paused"
                visible: root.overlay.pausedForEnding
                anchors.fill: parent
                radius: 10
                // Nearly opaque: the bold line must not run into the faded captions beneath.
                color: Qt.rgba(root.palette.base.r, root.palette.base.g, root.palette.base.b, 0.94)
                Accessible.role: Accessible.Pane
                Accessible.name: root.overlay.pausedText

                // The captions under the banner take no clicks.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onWheel: wheel => wheel.accepted = true
                }
                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 16)
                    spacing: 8

                    IconImage {
                        Layout.alignment: Qt.AlignHCenter
                        name: Symbols.icon("pause.circle.fill")
                        sourceSize: Qt.size(root.overlay.bannerSize * 1.4, root.overlay.bannerSize * 1.4)
                        color: root.palette.windowText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: root.overlay.pausedText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: root.overlay.bannerSize
                        font.weight: Font.DemiBold
                        color: root.palette.windowText
                    }
                    PushButton {
                        objectName: "captions-show-end-dialog"
                        Layout.alignment: Qt.AlignHCenter
                        text: root.overlay.showDialogText
                        Accessible.name: root.overlay.showDialogText
                        onClicked: root.overlay.showEndDialog()
                    }
                }
            }
        }
    }

    // The clear dialog: save a copy and clear, clear, or leave everything as it is.
    Dialog {
        id: clearDialog
        objectName: "clear-dialog"
        popupType: Popup.Window
        modal: true
        width: 400
        padding: 12
        // Drawn in the dialog, as a window of its own may show no title bar.
        header: Label {
            objectName: "clear-dialog-title"
            text: root.clearing.title
            elide: Text.ElideRight
            font.bold: true
            padding: 12
            bottomPadding: 0
        }
        x: (root.width - width) / 2
        y: root.height + 6
        closePolicy: Popup.CloseOnEscape

        contentItem: Label {
            objectName: "clear-dialog-message"
            text: root.clearing.message
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            AccentButton {
                id: saveButton
                objectName: "clear-save"
                Layout.bottomMargin: 12
                text: root.clearing.saveAndClearText
                Accessible.name: root.clearing.saveAndClearText
                // Drawn as it reads: a button's own label takes "&" for a shortcut mark.
                contentItem: Label {
                    text: saveButton.text
                    textFormat: Text.PlainText
                    font: saveButton.font
                    color: saveButton.palette.buttonText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                onClicked: {
                    clearDialog.close();
                    root.clearing.saveAndClear();
                }
            }
            PushButton {
                objectName: "clear-direct"
                Layout.bottomMargin: 12
                text: root.clearing.clearOnlyText
                Accessible.name: root.clearing.clearOnlyText
                onClicked: {
                    clearDialog.close();
                    root.clearing.clearOnly();
                }
            }
            PushButton {
                objectName: "clear-cancel"
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: root.clearing.cancelText
                Accessible.name: root.clearing.cancelText
                onClicked: clearDialog.close()
            }
        }
    }
}
