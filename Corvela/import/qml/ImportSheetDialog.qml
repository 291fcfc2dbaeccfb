pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Import
import Pelnor.Controls

// The import sheet: the options of one import (where the record goes, recognizer and
// language, speakers, translation, notes and questions) until Start, then the progress of the
// run; the action bar at the bottom changes with the phase. Closing it leaves the run going.
Window {
    id: root

    required property Engine engine

    component Tr: InterfaceText {
        engine: root.engine
    }
    // A picker over one of the sheet's lists of choices, following the sheet's value.
    component Picker: FramedComboBox {
        id: picker

        required property ImportChoices choices
        required property string current
        signal picked(string tag)

        model: picker.choices
        textRole: "label"
        valueRole: "tag"
        // The count in the binding follows rows that come later.
        currentIndex: picker.count >= 0 ? picker.choices.indexOf(picker.current) : -1
        onActivated: {
            picker.picked(picker.currentValue);
            picker.currentIndex = Qt.binding(() => picker.count >= 0 ? picker.choices.indexOf(picker.current) : -1);
        }
        delegate: ItemDelegate {
            id: choiceRow
            required property string tag
            required property string label
            required property int index
            objectName: picker.objectName + "-" + choiceRow.tag
            width: ListView.view ? ListView.view.width : choiceRow.implicitWidth
            text: choiceRow.label
            highlighted: picker.highlightedIndex === choiceRow.index
            Accessible.name: choiceRow.label
        }
    }
    // The label of one field: every group's fields start at one x, past the widest label.
    component FieldLabel: Label {
        Layout.preferredWidth: root.labelColumn
        textFormat: Text.PlainText
    }
    component Footnote: Label {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: root.palette.placeholderText
    }

    readonly property real labelColumn: Math.max(recordLabel.implicitWidth, projectLabel.implicitWidth,
                                                 recognizerLabel.implicitWidth, languageLabel.implicitWidth,
                                                 translatorLabel.implicitWidth, targetLabel.implicitWidth,
                                                 engineLabel.implicitWidth)
    readonly property ImportSheet sheet: ImportSheet {
        engine: root.engine
        onClosed: root.hide()
    }
    readonly property Tr projectText: Tr { source: "存入项目 / Project" }
    readonly property Tr recordText: Tr { source: "记录 / Record" }
    readonly property Tr recordFooter: Tr {
        source: "转写会换成新的识别结果；标题、时间和你给说话人起的名字保留。 / The transcript is replaced by the new result. The title, the time and the names you gave to speakers stay."
    }
    readonly property Tr speechText: Tr { source: "语音识别 / Speech recognition" }
    readonly property Tr recognizerText: Tr { source: "识别器 / Recognizer" }
    readonly property Tr languageText: Tr { source: "语言 / Language" }
    readonly property Tr speakersText: Tr { source: "区分说话人 / Tell speakers apart" }
    readonly property Tr translationText: Tr { source: "翻译 / Translation" }
    readonly property Tr translatorText: Tr { source: "翻译器 / Translator" }
    readonly property Tr sameLanguageText: Tr {
        source: "识别语言与目标语言相同，不会翻译 / same as the target language; nothing to translate"
    }
    readonly property Tr targetText: Tr { source: "目标语言 / Target" }
    readonly property Tr notesSectionText: Tr { source: "笔记与问答 / Notes & Q&A" }
    readonly property Tr regenerateText: Tr { source: "重新生成笔记和问答 / Write the notes and Q&A again" }
    readonly property Tr noEngineText: Tr {
        source: "没有可用的 AI 引擎：设置里开启本机模型或填入 API Key / no AI engine: turn on the on-device model or add an API key in Settings"
    }
    readonly property Tr engineText: Tr { source: "引擎 / Engine" }
    readonly property Tr makeNotesText: Tr { source: "生成笔记 / Write notes" }
    readonly property Tr makeQaText: Tr { source: "提取问题并回答 / Extract and answer questions" }
    readonly property Tr cancelText: Tr { source: "取消 / Cancel" }
    readonly property Tr sessionRunningText: Tr { source: "会议进行中，结束后再导入 / a session is running; import after it ends" }
    readonly property Tr startText: Tr { source: "开始处理 / Start" }
    readonly property Tr cancellingText: Tr { source: "正在取消… / Cancelling…" }
    readonly property Tr cancelRunText: Tr { source: "取消处理 / Cancel" }
    readonly property Tr keepsRunningText: Tr { source: "可以关掉这个窗口，处理会继续 / you can close this; processing continues" }
    readonly property Tr hideText: Tr { source: "隐藏 / Hide" }
    readonly property Tr viewRecordText: Tr { source: "查看记录 / View the record" }
    readonly property Tr doneText: Tr { source: "完成 / Done" }
    readonly property Tr retryText: Tr { source: "重试 / Retry" }
    readonly property Tr closeText: Tr { source: "关闭 / Close" }

    title: root.sheet.title
    width: 500
    height: 640
    minimumWidth: 500
    maximumWidth: 500
    minimumHeight: 640
    maximumHeight: 640
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: root.palette.window
    onClosing: root.sheet.close()

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: root.sheet.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: the file's icon, its name and what is known of it.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 12

            Image {
                objectName: "import-file-icon"
                Layout.preferredWidth: 36
                fillMode: Image.PreserveAspectFit
                source: root.sheet.movie ? "../icons/film.svg" : "../icons/waveform.svg"
                sourceSize: Qt.size(32, 32)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Label {
                    objectName: "import-title"
                    Layout.fillWidth: true
                    text: root.sheet.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.bold: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 5

                    Image {
                        visible: root.sheet.subtitleIsError
                        source: "../icons/failed.svg"
                        sourceSize: Qt.size(12, 12)
                    }
                    Label {
                        objectName: "import-subtitle"
                        Layout.fillWidth: true
                        text: root.sheet.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: root.sheet.subtitleIsError ? root.palette.windowText
                                                          : root.palette.placeholderText
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.palette.mid
        }

        // Body: the options, or the progress once the run has started.
        ScrollView {
            id: form
            objectName: "import-options"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.sheet.phase === "options"
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                x: 16
                y: 14
                width: form.availableWidth - 32
                spacing: 12

                GroupBox {
                    Layout.fillWidth: true

                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 8

                        FieldLabel {
                            id: recordLabel
                            visible: root.sheet.recognizeAgain
                            text: root.recordText.text
                        }
                        Label {
                            objectName: "import-record"
                            Layout.fillWidth: true
                            visible: root.sheet.recognizeAgain
                            text: root.sheet.recordName
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Footnote {
                            visible: root.sheet.recognizeAgain
                            text: root.recordFooter.text
                        }

                        FieldLabel {
                            id: projectLabel
                            visible: !root.sheet.recognizeAgain
                            text: root.projectText.text
                        }
                        FramedComboBox {
                            id: projectPicker
                            objectName: "import-project"
                            Layout.fillWidth: true
                            visible: !root.sheet.recognizeAgain
                            model: root.sheet.projects
                            currentIndex: root.sheet.projects.indexOf(root.sheet.project)
                            Accessible.name: root.projectText.text
                            onActivated: {
                                root.sheet.project = projectPicker.currentText;
                                projectPicker.currentIndex = Qt.binding(() => root.sheet.projects.indexOf(root.sheet.project));
                            }
                            delegate: ItemDelegate {
                                id: projectRow
                                required property string modelData
                                required property int index
                                objectName: "import-project-" + projectRow.modelData
                                width: ListView.view ? ListView.view.width : projectRow.implicitWidth
                                text: projectRow.modelData
                                highlighted: projectPicker.highlightedIndex === projectRow.index
                                Accessible.name: projectRow.modelData
                            }
                        }
                        Label {
                            objectName: "import-project-note"
                            Layout.fillWidth: true
                            Layout.columnSpan: 2
                            visible: root.sheet.projectNote !== ""
                            text: root.sheet.projectNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                        }
                    }
                }

                GroupBox {
                    Layout.fillWidth: true
                    title: root.speechText.text

                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 8

                        FieldLabel {
                            id: recognizerLabel
                            text: root.recognizerText.text
                        }
                        Picker {
                            objectName: "import-recognizer"
                            Layout.fillWidth: true
                            choices: root.sheet.recognizers
                            current: root.sheet.asr
                            Accessible.name: root.recognizerText.text
                            onPicked: tag => root.sheet.asr = tag
                        }

                        FieldLabel {
                            id: languageLabel
                            text: root.languageText.text
                        }
                        PushButton {
                            id: languageButton
                            objectName: "import-language"
                            Layout.fillWidth: true
                            text: languageTitle.text
                            // The flag framed as every flag is, beside the language's name.
                            contentItem: RowLayout {
                                spacing: languageButton.spacing

                                FlagIcon {
                                    id: languageFlag
                                    visible: languageTitle.flagSource !== ""
                                    code: root.sheet.language
                                    size: 16
                                }
                                Label {
                                    Layout.maximumWidth: languageButton.availableWidth
                                        - (languageFlag.visible ? languageFlag.width + languageButton.spacing : 0)
                                    text: languageButton.text
                                    elide: Text.ElideRight
                                    font: languageButton.font
                                    color: languageButton.palette.buttonText
                                }
                                Item {
                                    Layout.fillWidth: true
                                }
                            }
                            Accessible.role: Accessible.ButtonMenu
                            Accessible.name: root.languageText.text + " " + languageTitle.text
                            onClicked: languageMenu.popup(languageButton, 0, languageButton.height)
                            // Laid out as the drop-down lists above and below it: the flag and
                            // the name from the start, the arrow at the end.
                            leftPadding: 4
                            rightPadding: languageArrow.width + 6

                            ColorImage {
                                id: languageArrow
                                x: languageButton.width - width - 6
                                y: (languageButton.height - height) / 2
                                width: 20
                                fillMode: Image.Pad
                                color: languageButton.palette.buttonText
                                source: "qrc:/qt-project.org/imports/QtQuick/Controls/Fusion/images/arrow.png"
                            }

                            LanguageTitle {
                                id: languageTitle
                                engine: root.engine
                                code: root.sheet.language
                            }
                            FramedMenu {
                                id: languageMenu
                                objectName: "import-language-menu"

                                Instantiator {
                                    model: root.sheet.languages
                                    onObjectAdded: (index, object) => languageMenu.insertItem(index, object as MenuItem)
                                    onObjectRemoved: (index, object) => languageMenu.removeItem(object as MenuItem)

                                    delegate: LanguageLabel {
                                        id: languageRow
                                        engine: root.engine
                                        objectName: "import-language-" + languageRow.code
                                        checkable: true
                                        checked: languageRow.code === root.sheet.language
                                        onTriggered: root.sheet.language = languageRow.code
                                    }
                                }
                                MoreLanguagesMenu {
                                    engine: root.engine
                                    menu: languageMenu
                                    entries: root.sheet.moreLanguages
                                    onPicked: code => root.sheet.language = code
                                }
                            }
                        }

                        WrappingSwitch {
                            objectName: "import-speakers"
                            Layout.columnSpan: 2
                            visible: root.sheet.showsSpeakers
                            text: root.speakersText.text
                            checked: root.sheet.speakers
                            onToggled: root.sheet.speakers = checked
                        }
                    }
                }

                GroupBox {
                    Layout.fillWidth: true
                    title: root.translationText.text

                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 8

                        FieldLabel {
                            id: translatorLabel
                            text: root.translatorText.text
                        }
                        Picker {
                            objectName: "import-translator"
                            Layout.fillWidth: true
                            choices: root.sheet.translators
                            current: root.sheet.translation
                            Accessible.name: root.translatorText.text
                            onPicked: tag => root.sheet.translation = tag
                        }

                        Footnote {
                            objectName: "import-same-language"
                            visible: root.sheet.translation !== "off" && root.sheet.sameLanguage
                            text: root.sameLanguageText.text
                        }
                        FieldLabel {
                            id: targetLabel
                            visible: root.sheet.translation !== "off" && !root.sheet.sameLanguage
                            text: root.targetText.text
                        }
                        RowLayout {
                            objectName: "import-target"
                            visible: root.sheet.translation !== "off" && !root.sheet.sameLanguage
                            spacing: 6

                            FlagIcon {
                                code: root.sheet.targetLanguage
                                size: 16
                            }
                            Label {
                                text: root.sheet.targetName
                            }
                        }
                        Footnote {
                            objectName: "import-translated-by"
                            visible: root.sheet.translation === "ai" && !root.sheet.sameLanguage
                            text: root.sheet.translatedBy
                            textFormat: Text.PlainText
                        }
                    }
                }

                GroupBox {
                    Layout.fillWidth: true
                    title: root.notesSectionText.text

                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 8

                        WrappingSwitch {
                            objectName: "import-regenerate"
                            Layout.columnSpan: 2
                            visible: root.sheet.recognizeAgain
                            enabled: root.sheet.aiAvailable
                            text: root.regenerateText.text
                            checked: root.sheet.makeNotes
                            onToggled: root.sheet.makeNotes = checked
                        }

                        FieldLabel {
                            id: engineLabel
                            visible: !root.sheet.recognizeAgain
                            text: root.engineText.text
                        }
                        Picker {
                            objectName: "import-engine"
                            Layout.fillWidth: true
                            visible: !root.sheet.recognizeAgain
                            choices: root.sheet.notesEngines
                            current: root.sheet.notes
                            Accessible.name: root.engineText.text
                            onPicked: tag => root.sheet.notes = tag
                        }
                        WrappingSwitch {
                            objectName: "import-make-notes"
                            Layout.columnSpan: 2
                            visible: !root.sheet.recognizeAgain
                            enabled: root.sheet.notesTogglesEnabled
                            text: root.makeNotesText.text
                            checked: root.sheet.makeNotes
                            onToggled: root.sheet.makeNotes = checked
                        }
                        WrappingSwitch {
                            objectName: "import-make-qa"
                            Layout.columnSpan: 2
                            visible: !root.sheet.recognizeAgain
                            enabled: root.sheet.notesTogglesEnabled
                            text: root.makeQaText.text
                            checked: root.sheet.makeQa
                            onToggled: root.sheet.makeQa = checked
                        }
                        Footnote {
                            objectName: "import-no-engine"
                            visible: root.sheet.showsNoEngineNote
                            text: root.noEngineText.text
                        }
                    }
                }

                Item {
                    Layout.preferredHeight: 8
                }
            }
        }

        ImportProgressView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.sheet.phase !== "options"
            page: root.sheet.progress
            engine: root.engine
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.palette.mid
        }

        // Action bar, by phase.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            // Options.
            PushButton {
                objectName: "import-cancel"
                visible: root.sheet.phase === "options"
                text: root.cancelText.text
                onClicked: root.sheet.close()
            }

            // Running.
            RowLayout {
                objectName: "import-cancelling"
                visible: root.sheet.phase === "running" && root.sheet.cancelling
                spacing: 6
                Accessible.name: root.cancellingText.text

                Spinner {
                    padding: 0
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    running: parent.visible
                }
                Label {
                    text: root.cancellingText.text
                    color: root.palette.placeholderText
                }
            }
            PushButton {
                objectName: "import-cancel-run"
                visible: root.sheet.phase === "running" && !root.sheet.cancelling && root.sheet.canCancel
                text: root.cancelRunText.text
                onClicked: root.sheet.cancelRun()
            }

            // Finished.
            PushButton {
                objectName: "import-view-record"
                visible: root.sheet.stage === "done" && root.sheet.showsViewRecord
                text: root.viewRecordText.text
                onClicked: root.sheet.viewRecord()
            }
            PushButton {
                objectName: "import-retry"
                visible: root.sheet.canRetry
                text: root.retryText.text
                onClicked: root.sheet.retry()
            }

            Item {
                Layout.fillWidth: true
            }

            Label {
                objectName: "import-session-running"
                Layout.fillWidth: true
                visible: root.sheet.phase === "options" && root.sheet.eventActive
                text: root.sessionRunningText.text
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: root.palette.placeholderText
            }
            Label {
                objectName: "import-keeps-running"
                Layout.fillWidth: true
                visible: root.sheet.phase === "running"
                text: root.keepsRunningText.text
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: root.palette.placeholderText
            }

            AccentButton {
                objectName: "import-start"
                visible: root.sheet.phase === "options"
                enabled: root.sheet.canStart
                text: root.startText.text
                onClicked: root.sheet.start()
            }
            PushButton {
                objectName: "import-hide"
                visible: root.sheet.phase === "running"
                text: root.hideText.text
                onClicked: root.sheet.close()
            }
            AccentButton {
                objectName: "import-done"
                visible: root.sheet.stage === "done"
                text: root.doneText.text
                onClicked: root.sheet.close()
            }
            AccentButton {
                objectName: "import-close"
                visible: root.sheet.stage === "cancelled" || root.sheet.stage === "failed"
                text: root.closeText.text
                onClicked: root.sheet.close()
            }
        }
    }
}
