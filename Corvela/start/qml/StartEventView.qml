pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Import
import Pelnor.Languages
import Pelnor.Start
import Pelnor.Controls

// The start screen of a project as one card: the language pills and the start button, the
// readiness checklist, the calendar line, the last session's summary, the link that asks the
// project's records, and the session options.
Item {
    id: root

    required property Engine engine
    required property string fixedProject
    // A session started from this screen.
    signal started()
    // The ask link: questions over this project's records.
    signal askRequested(string project)

    readonly property StartEvent screen: StartEvent {
        engine: root.engine
        fixedProject: root.fixedProject
        onStarted: root.started()
    }

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr startText: Tr { source: "开始会议 / Start session" }
    readonly property Tr askText: Tr { source: "问这个项目的记录… / Ask this project's records…" }
    readonly property Tr audioInputText: Tr { source: "音频输入 / Audio input" }
    readonly property Tr audioTipText: Tr {
        source: "音频输入：麦克风、系统声音（会议软件、浏览器），或两者 / Audio input: the microphone, system audio (meeting apps, browser), or both"
    }
    readonly property Tr keepText: Tr { source: "保留录音 / Keep the recording" }
    readonly property Tr keepTipText: Tr {
        source: "会议的声音存在记录旁边，回顾时可以对着转写播放。请先征得与会者同意 / The session's audio is kept beside the record and plays along with the transcript. Ask the participants first"
    }
    readonly property Tr locationText: Tr { source: "记录地点 / Record the location" }
    readonly property Tr thisSessionText: Tr { source: "这场是 / This session is" }
    readonly property Tr workItOutText: Tr { source: "自动判断 / Work it out" }
    readonly property Tr importText: Tr { source: "导入录音或视频 / Import a recording or video" }
    readonly property Tr fromFilesText: Tr { source: "从文件… / From Files…" }
    readonly property Tr pickMediaText: Tr { source: "选择要处理的录音或视频 / Pick a recording or video to process" }

    readonly property int footnoteSize: 12

    implicitWidth: 560
    implicitHeight: card.implicitHeight + 10 + 8

    Component.onCompleted: root.screen.appeared()

    Rectangle {
        anchors.fill: parent
        color: root.palette.window
    }

    Rectangle {
        id: card
        objectName: "start-card"
        x: 16
        y: 10
        width: root.width - 32
        implicitHeight: rows.implicitHeight + 32
        height: implicitHeight
        radius: 12
        color: root.palette.base
        border.width: 1
        border.color: Qt.alpha(root.palette.windowText, 0.08)

        ColumnLayout {
            id: rows
            x: 16
            y: 16
            width: card.width - 32
            spacing: 12

            // The first arrangement that fits: on one line with the captions, the captioned
            // pills above the button, the same without the captions.
            GridLayout {
                id: firstRow
                readonly property bool oneLine: pills.captionedWidth + 12 + 240 <= rows.width

                Layout.fillWidth: true
                columns: firstRow.oneLine ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12

                LanguagePillsView {
                    id: pills
                    engine: root.engine
                    captioned: pills.captionedWidth <= rows.width
                    Layout.fillWidth: true
                }
                AccentButton {
                    id: startButton
                    objectName: "start-session"
                    Layout.preferredWidth: firstRow.oneLine ? 240 : -1
                    Layout.fillWidth: !firstRow.oneLine
                    text: root.startText.text
                    icon.source: "../icons/mic.svg"
                    large: true
                    font.weight: Font.DemiBold
                    topPadding: 6 + 6
                    bottomPadding: 6 + 6
                    enabled: root.screen.startEnabled
                    onClicked: root.screen.start()
                }
            }

            ReadinessPadView {
                Layout.fillWidth: true
                engine: root.engine
                onAiSetupRequested: root.showAiSetup()
            }

            // The calendar event that will name the session.
            RowLayout {
                objectName: "calendar-line"
                visible: root.screen.calendarLine !== ""
                Layout.fillWidth: true
                spacing: 6

                IconImage {
                    source: "../icons/calendar.svg"
                    color: root.palette.placeholderText
                    sourceSize: Qt.size(13, 13)
                    Accessible.ignored: true
                }
                Label {
                    objectName: "calendar-label"
                    visible: root.screen.calendarLine === "label"
                    Layout.fillWidth: true
                    text: root.screen.calendarLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: root.footnoteSize
                    color: root.palette.placeholderText
                }
                Label {
                    visible: root.screen.calendarLine === "picker"
                    text: root.thisSessionText.text
                    font.pixelSize: root.footnoteSize
                    color: root.palette.placeholderText
                }
                PushButton {
                    id: calendarPicker
                    objectName: "start-calendar-picker"
                    visible: root.screen.calendarLine === "picker"
                    text: root.screen.pickedTitle
                    font.pixelSize: root.footnoteSize
                    topPadding: 3
                    bottomPadding: 3
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: root.thisSessionText.text + " " + root.screen.pickedTitle
                    // Made the first time it is opened.
                    property FramedMenu menu: null
                    onClicked: {
                        calendarPicker.menu = calendarPicker.menu
                                              ?? calendarMenu.createObject(calendarPicker) as FramedMenu
                        calendarPicker.menu.popup(calendarPicker, 0, calendarPicker.height + 2)
                    }

                    Component {
                        id: calendarMenu

                        FramedMenu {
                            id: menu
                            objectName: "start-calendar-menu"

                            ChoiceMenuItem {
                                objectName: "calendar-pick-0"
                                text: root.workItOutText.text
                                checked: root.screen.pickedRow === 0
                                onTriggered: root.screen.pick(0)
                            }
                            Instantiator {
                                model: root.screen.meetings
                                onObjectAdded: (index, object) => menu.insertItem(index + 1, object as MenuItem)
                                onObjectRemoved: (index, object) => menu.removeItem(object as MenuItem)

                                delegate: ChoiceMenuItem {
                                    id: meetingItem
                                    required property int index
                                    required property string menuTitle
                                    objectName: "calendar-pick-" + (meetingItem.index + 1)
                                    text: meetingItem.menuTitle
                                    checked: root.screen.pickedRow === meetingItem.index + 1
                                    onTriggered: root.screen.pick(meetingItem.index + 1)
                                }
                            }
                        }
                    }
                }
                Label {
                    objectName: "calendar-hint"
                    visible: root.screen.calendarLine === "picker" && root.screen.pickHint !== ""
                    text: root.screen.pickHint
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    font.pixelSize: root.footnoteSize
                    color: root.palette.placeholderText
                }
                Item {
                    visible: root.screen.calendarLine === "picker" && root.screen.pickHint === ""
                    Layout.fillWidth: true
                }
            }

            // The last session's one-line report.
            RowLayout {
                objectName: "last-event-summary"
                visible: root.screen.lastSummary !== ""
                Layout.fillWidth: true
                spacing: 6

                IconImage {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    source: "../icons/clock-arrow.svg"
                    color: root.palette.placeholderText
                    sourceSize: Qt.size(13, 13)
                    Accessible.ignored: true
                }
                Label {
                    objectName: "last-event-summary-text"
                    Layout.fillWidth: true
                    text: root.screen.lastSummary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: root.footnoteSize
                    color: root.palette.placeholderText
                }
            }

            // The current or last import; pressed, its sheet shows again.
            ItemDelegate {
                objectName: "import-status"
                visible: root.screen.importStatus !== ""
                Layout.fillWidth: true
                padding: 2
                text: root.screen.importStatus
                font.pixelSize: root.footnoteSize
                onClicked: root.screen.showImport()
            }

            AbstractButton {
                id: askLink
                objectName: "ask-project"
                Layout.fillWidth: true
                padding: 0
                leftPadding: 14
                rightPadding: 14
                topPadding: 10
                bottomPadding: 10
                Accessible.role: Accessible.Link
                Accessible.name: root.askText.text
                onClicked: root.askRequested(root.fixedProject)

                background: Rectangle {
                    radius: height / 2
                    color: Qt.alpha(root.palette.windowText, askLink.down ? 0.12 : 0.07)
                }
                contentItem: RowLayout {
                    spacing: 8

                    Image {
                        source: "../icons/sparkles.svg"
                        sourceSize: Qt.size(14, 14)
                        Accessible.ignored: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: root.askText.text
                        elide: Text.ElideRight
                        color: root.palette.placeholderText
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.alpha(root.palette.windowText, 0.1)
            }

            // The options: one row where it fits, else two rows with the toggles first. Each
            // row lays its controls out at their natural width, independently of the other.
            Item {
                id: options
                readonly property bool oneRow: wideRow.implicitWidth <= options.width

                Layout.fillWidth: true
                implicitHeight: options.oneRow ? wideRow.implicitHeight : narrowRows.implicitHeight

                PushButton {
                    id: importButton
                    objectName: "import-menu"
                    text: root.importText.text
                    icon.source: "../icons/download.svg"
                    enabled: !root.screen.importing
                    Accessible.role: Accessible.ButtonMenu
                    // Made the first time it is opened.
                    property FramedMenu menu: null
                    onClicked: {
                        importButton.menu = importButton.menu
                                            ?? importMenu.createObject(importButton) as FramedMenu
                        importButton.menu.popup(importButton, 0, importButton.height + 2)
                    }

                    Component {
                        id: importMenu

                        FramedMenu {
                            objectName: "import-menu-items"

                            MenuItem {
                                objectName: "import-from-files"
                                text: root.fromFilesText.text
                                icon.source: "../icons/folder.svg"
                                icon.color: root.palette.text
                                onTriggered: importPanel.open()
                            }
                        }
                    }
                }
                FramedComboBox {
                    id: audioPicker
                    // Never wider than the card: a name longer than the card is elided.
                    Layout.maximumWidth: Math.min(audioPicker.implicitWidth, options.width)
                    Layout.fillWidth: true
                    objectName: "audio-input-picker"
                    implicitContentWidthPolicy: ComboBox.ContentItemImplicitWidth
                    model: root.screen.audioSourceTexts
                    currentIndex: root.screen.audioSourceIndex
                    Accessible.name: root.audioInputText.text
                    HoverToolTip {
                        control: audioPicker
                        shown: audioPicker.hovered
                        delay: 600
                        text: root.audioTipText.text
                    }
                    onActivated: index => root.screen.audioSource = root.screen.audioSourceValues()[index]
                }
                ToggleButton {
                    id: keepToggle
                    objectName: "keep-recording"
                    checked: root.screen.keepRecording
                    text: root.keepText.text
                    icon.source: keepToggle.checked ? "../icons/record-fill.svg" : "../icons/record.svg"
                    icon.color: keepToggle.checked ? "transparent" : keepToggle.palette.buttonText
                    HoverToolTip {
                        control: keepToggle
                        shown: keepToggle.hovered
                        delay: 600
                        text: root.keepTipText.text
                    }
                    onToggled: root.screen.keepRecording = keepToggle.checked
                }
                ToggleButton {
                    id: locationToggle
                    objectName: "location-option"
                    checked: root.screen.recordLocation
                    text: root.locationText.text
                    icon.source: locationToggle.checked ? "../icons/location-fill.svg" : "../icons/location.svg"
                    icon.color: locationToggle.checked ? "transparent" : locationToggle.palette.buttonText
                    onToggled: root.screen.recordLocation = locationToggle.checked
                }

                RowLayout {
                    id: wideRow
                    width: options.width
                    visible: options.oneRow
                    spacing: 10

                    LayoutItemProxy { target: importButton }
                    LayoutItemProxy { target: audioPicker }
                    Item { Layout.fillWidth: true }
                    LayoutItemProxy { target: keepToggle }
                    LayoutItemProxy { target: locationToggle }
                }
                ColumnLayout {
                    id: narrowRows
                    width: options.width
                    visible: !options.oneRow
                    spacing: 10

                    // The two toggles side by side where they fit whole, else one above the other.
                    GridLayout {
                        id: toggleRows
                        readonly property bool paired: keepToggle.implicitWidth + 10
                                                       + locationToggle.implicitWidth <= options.width
                        Layout.fillWidth: true
                        columns: toggleRows.paired ? 3 : 1
                        columnSpacing: 10
                        rowSpacing: 10

                        LayoutItemProxy { target: keepToggle }
                        LayoutItemProxy { target: locationToggle }
                        Item {
                            visible: toggleRows.paired
                            Layout.fillWidth: true
                        }
                    }
                    // The import button and the audio picker the same way: a picker squeezed
                    // beside the button would cut its source's name.
                    GridLayout {
                        id: inputRows
                        readonly property bool paired: importButton.implicitWidth + 10
                                                       + audioPicker.implicitWidth <= options.width
                        Layout.fillWidth: true
                        columns: inputRows.paired ? 3 : 1
                        columnSpacing: 10
                        rowSpacing: 10

                        LayoutItemProxy { target: importButton }
                        LayoutItemProxy { target: audioPicker }
                        Item {
                            visible: inputRows.paired
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    FileChooser {
        id: importPanel
        objectName: "import-panel"
        mode: FileChooser.OpenFile
        title: root.pickMediaText.text
        nameFilters: root.screen.importFilters
        onAccepted: root.screen.importFile(importPanel.selectedFile)
    }

    // The AI setup sheet, made by name the first time it is asked for, so that the settings
    // screens load then; shown again after.
    property Window aiSetup: null

    function showAiSetup() {
        if (!root.aiSetup) {
            root.aiSetup = Qt.createComponent("Pelnor.Settings", "AiSetupDialog")
                               .createObject(root, { engine: root.engine }) as Window
        }
        root.aiSetup.show()
    }

    // The import sheet of a file picked here, dropped or opened with the program.
    ImportPresenter {
        engine: root.engine
    }
}
