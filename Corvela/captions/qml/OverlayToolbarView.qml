pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Captions
import Pelnor.Controls

// One of the overlay header's toolbars, "wide", "medium" or "narrow"; the header shows the
// widest that fits. Its controls are named "overlay-<form>-<control>".
RowLayout {
    id: bar

    required property Engine engine
    required property CaptionOverlay overlay
    required property OverlayPickers pickers
    required property string form
    required property TranscriptClearing clearing
    readonly property bool wide: form === "wide"
    readonly property bool narrow: form === "narrow"

    signal closeRequested()
    // The clear command: the clear dialog.
    signal clearRequested()
    // 0 notes, 1 questions.
    signal workspaceRequested(int tab)
    signal settingsRequested()

    spacing: wide ? 10 : 8

    ToolButton {
        objectName: "overlay-" + bar.form + "-close"
        text: bar.overlay.quitText
        display: AbstractButton.IconOnly
        icon.name: Symbols.icon("xmark")
        icon.width: 12
        icon.height: 12
        icon.color: bar.palette.placeholderText
        Accessible.name: bar.overlay.quitText
        ToolTip.visible: !bar.narrow && hovered
        ToolTip.text: bar.overlay.quitText
        onClicked: bar.closeRequested()
    }
    IconImage {
        name: Symbols.icon("line.3.horizontal")
        sourceSize: Qt.size(14, 14)
        opacity: 0.6
        color: bar.palette.placeholderText
        ToolTip.visible: bar.wide && dragHover.hovered
        ToolTip.text: bar.overlay.dragText
        HoverHandler {
            id: dragHover
        }
    }
    RecognizerSwitch {
        visible: bar.wide && bar.pickers.showEngineSwitch
        objectName: bar.wide ? "overlay-wide-engine-switch" : ""
        pickers: bar.pickers
    }
    EngineToggleButton {
        visible: bar.form === "medium"
        objectName: bar.form === "medium" ? "overlay-medium-engine" : ""
        overlay: bar.overlay
    }

    // The language and recognition group; the narrow toolbar has the two switches alone.
    Control {
        leftPadding: bar.narrow ? 0 : 8
        rightPadding: bar.narrow ? 0 : 8
        topPadding: bar.narrow ? 0 : 3
        bottomPadding: bar.narrow ? 0 : 3
        background: Rectangle {
            visible: !bar.narrow
            radius: height / 2
            color: Qt.rgba(bar.palette.windowText.r, bar.palette.windowText.g,
                           bar.palette.windowText.b, 0.07)
        }
        contentItem: RowLayout {
            spacing: bar.wide ? 6 : 4

            OverlayLanguagePicker {
                visible: !bar.narrow
                objectName: bar.narrow ? "" : "overlay-" + bar.form + "-source"
                Layout.preferredWidth: bar.wide ? 72 : 62
                engine: bar.engine
                entries: bar.pickers.sourceMain
                moreEntries: bar.pickers.sourceMore
                current: bar.pickers.sourceCode
                help: bar.pickers.sourceHelp
                onPicked: code => bar.pickers.pickSource(code)
            }
            OverlayToggle {
                objectName: "overlay-" + bar.form + "-listen"
                on: bar.engine.asrEnabled
                onTint: bar.overlay.onTint
                offTint: bar.overlay.offTint
                symbol: Symbols.icon(bar.engine.asrEnabled ? "waveform" : "waveform.slash")
                labelled: bar.wide
                text: bar.overlay.listenText
                help: bar.overlay.listenHelp
                ToolTip.visible: !bar.narrow && hovered
                ToolTip.text: bar.overlay.listenHelp
                onClicked: bar.overlay.setListening(!bar.engine.asrEnabled)
            }
            Label {
                text: "→"
                color: bar.palette.placeholderText
                Accessible.ignored: true
            }
            OverlayToggle {
                objectName: "overlay-" + bar.form + "-translate"
                on: bar.engine.translateEnabled
                onTint: bar.overlay.onTint
                offTint: bar.overlay.offTint
                symbol: Symbols.icon(!bar.wide && bar.engine.translateEnabled
                                     ? "character.bubble.fill" : "character.bubble")
                labelled: bar.wide
                text: bar.overlay.translateText
                help: bar.overlay.translateHelp
                enabled: !bar.overlay.translationBlocked
                dimmed: bar.overlay.translationBlocked
                        || (!bar.narrow && bar.overlay.sameLanguage)
                ToolTip.visible: !bar.narrow && hovered
                ToolTip.text: bar.overlay.translateHelp
                onClicked: bar.overlay.setTranslating(!bar.engine.translateEnabled)
            }
            OverlayLanguagePicker {
                visible: !bar.narrow
                objectName: bar.narrow ? "" : "overlay-" + bar.form + "-target"
                Layout.preferredWidth: bar.wide ? 72 : 62
                engine: bar.engine
                entries: bar.pickers.targets
                current: bar.pickers.targetCode
                help: bar.pickers.targetHelp
                onPicked: code => bar.pickers.pickTarget(code)
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 4
    }
    MeterView {
        visible: bar.wide
        objectName: bar.wide ? "overlay-wide-meter" : ""
        engine: bar.engine
        Layout.preferredWidth: 140
        Layout.preferredHeight: 22
    }
    ToolButton {
        visible: bar.wide
        objectName: bar.wide ? "overlay-wide-end" : ""
        icon.name: Symbols.icon("stop.fill")
        icon.width: 12
        icon.height: 12
        // A symbolic icon keeps its own dark fill unless tinted: unseen on a dark card.
        icon.color: bar.palette.windowText
        display: AbstractButton.IconOnly
        text: bar.overlay.endText
        Accessible.name: bar.overlay.endText
        ToolTip.visible: hovered
        ToolTip.text: bar.overlay.endHelp
        onClicked: bar.overlay.showEndDialog()
    }
    Item {
        visible: bar.wide
        Layout.fillWidth: true
    }
    Label {
        objectName: "overlay-" + bar.form + "-backlog"
        visible: bar.overlay.backlogShown
        text: bar.wide ? bar.overlay.backlogText : bar.overlay.backlogNumber
        font.pixelSize: 11
        font.features: { "tnum": 1 }
        color: bar.palette.link
        ToolTip.visible: bar.wide && backlogHover.hovered
        ToolTip.text: bar.overlay.backlogHelp
        HoverHandler {
            id: backlogHover
        }
    }
    ToolButton {
        visible: !bar.wide
        objectName: bar.wide ? "" : "overlay-" + bar.form + "-end"
        icon.name: Symbols.icon("stop.fill")
        icon.width: 12
        icon.height: 12
        // A symbolic icon keeps its own dark fill unless tinted: unseen on a dark card.
        icon.color: bar.palette.windowText
        display: AbstractButton.IconOnly
        text: bar.overlay.endText
        Accessible.name: bar.overlay.endText
        ToolTip.visible: hovered
        ToolTip.text: bar.overlay.endHelp
        onClicked: bar.overlay.showEndDialog()
    }

    // The wide toolbar's commands; the others keep them in their menu.
    ToolButton {
        visible: bar.wide
        objectName: "overlay-" + bar.form + "-clear"
        text: bar.clearing.clearText
        font.pixelSize: 11
        onClicked: bar.clearRequested()
    }
    ToolButton {
        visible: bar.wide
        objectName: "overlay-" + bar.form + "-notes"
        text: bar.overlay.notesText
        font.pixelSize: 11
        onClicked: bar.workspaceRequested(0)
    }
    ToolButton {
        visible: bar.wide
        objectName: "overlay-" + bar.form + "-questions"
        // "&" marks a mnemonic in a control's text.
        text: bar.overlay.questionsText.replace("&", "&&")
        font.pixelSize: 11
        onClicked: bar.workspaceRequested(1)
    }
    ToolButton {
        visible: bar.wide
        objectName: "overlay-" + bar.form + "-pin"
        text: bar.overlay.pinText
        display: AbstractButton.IconOnly
        icon.name: Symbols.icon(bar.overlay.pinned ? "pin.fill" : "pin.slash")
        icon.width: 14
        icon.height: 14
        icon.color: bar.overlay.pinned ? bar.palette.highlight : bar.palette.placeholderText
        Accessible.role: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: bar.overlay.pinned
        Accessible.name: bar.overlay.pinText
        ToolTip.visible: hovered
        ToolTip.text: bar.overlay.pinHelp
        onClicked: bar.overlay.togglePinned()
    }
    ToolButton {
        visible: bar.wide
        objectName: "overlay-" + bar.form + "-settings"
        text: bar.overlay.settingsText
        display: AbstractButton.IconOnly
        icon.name: Symbols.icon("gearshape")
        icon.width: 14
        icon.height: 14
        icon.color: bar.palette.placeholderText
        Accessible.name: bar.overlay.settingsText
        onClicked: bar.settingsRequested()
    }
    ToolButton {
        id: more
        visible: !bar.wide
        objectName: "overlay-" + bar.form + "-more"
        text: bar.overlay.moreText
        display: AbstractButton.IconOnly
        icon.name: Symbols.icon("ellipsis.circle")
        icon.width: 14
        icon.height: 14
        icon.color: bar.palette.placeholderText
        Accessible.name: bar.overlay.moreText
        // The language submenus' rows are made as the menu first opens (the medium form has
        // removed the submenus).
        onClicked: {
            if (sourceMenu)
                sourceMenu.wanted = true;
            if (targetMenu)
                targetMenu.wanted = true;
            moreMenu.open();
        }

        // A window of its own, so that the panel's height does not cut it.
        FramedMenu {
            id: moreMenu
            popupType: Popup.Window
            y: more.height
            // The short menu of the medium toolbar has no forget submenu. The narrow menu's own
            // items take their height from the form, as they are hidden while the menu is closed.
            Component.onCompleted: {
                if (!bar.narrow) {
                    moreMenu.removeMenu(engineMenu);
                    moreMenu.removeMenu(sourceMenu);
                    moreMenu.removeMenu(targetMenu);
                    moreMenu.removeMenu(forgetMenu);
                }
            }

            // The recognizer, the language to recognize and the target, as the wide
            // toolbar's switch and pickers have them, with the languages' full names.
            FramedMenu {
                id: engineMenu
                objectName: "overlay-" + bar.form + "-menu-engine"
                title: bar.pickers.engineTitle

                ChoiceMenuItem {
                    id: whisperRow
                    objectName: "overlay-" + bar.form + "-engine-apple"
                    text: bar.pickers.whisperText
                    checked: bar.pickers.engineName === "apple"
                    onTriggered: {
                        bar.pickers.pickEngine("apple");
                        whisperRow.checked = Qt.binding(() => bar.pickers.engineName === "apple");
                    }
                }
                ChoiceMenuItem {
                    id: preciseRow
                    objectName: "overlay-" + bar.form + "-engine-qwen"
                    text: bar.pickers.preciseText
                    checked: bar.pickers.engineName === "qwen"
                    onTriggered: {
                        bar.pickers.pickEngine("qwen");
                        preciseRow.checked = Qt.binding(() => bar.pickers.engineName === "qwen");
                    }
                }
            }
            FramedMenu {
                id: sourceMenu
                objectName: "overlay-" + bar.form + "-menu-source"
                title: bar.pickers.sourceTitle

                Instantiator {
                    model: bar.pickers.sourceMain
                    active: sourceMenu.wanted
                    onObjectAdded: (index, object) => sourceMenu.insertItem(index, object as MenuItem)
                    onObjectRemoved: (index, object) => sourceMenu.removeItem(object as MenuItem)

                    delegate: LanguageLabel {
                        id: sourceRow
                        engine: bar.engine
                        objectName: "overlay-" + bar.form + "-source-" + sourceRow.code
                        checkable: true
                        checked: sourceRow.code === bar.pickers.sourceCode
                        onTriggered: {
                            bar.pickers.pickSource(sourceRow.code);
                            sourceRow.checked = Qt.binding(
                                () => sourceRow.code === bar.pickers.sourceCode);
                        }
                    }
                }
                MoreLanguagesMenu {
                    engine: bar.engine
                    menu: sourceMenu
                    entries: bar.pickers.sourceMore
                    onPicked: code => bar.pickers.pickSource(code)
                }
            }
            FramedMenu {
                id: targetMenu
                objectName: "overlay-" + bar.form + "-menu-target"
                title: bar.pickers.targetTitle

                Instantiator {
                    model: bar.pickers.targets
                    active: targetMenu.wanted
                    onObjectAdded: (index, object) => targetMenu.insertItem(index, object as MenuItem)
                    onObjectRemoved: (index, object) => targetMenu.removeItem(object as MenuItem)

                    delegate: LanguageLabel {
                        id: targetRow
                        engine: bar.engine
                        objectName: "overlay-" + bar.form + "-target-" + targetRow.code
                        checkable: true
                        checked: targetRow.code === bar.pickers.targetCode
                        onTriggered: {
                            bar.pickers.pickTarget(targetRow.code);
                            targetRow.checked = Qt.binding(
                                () => targetRow.code === bar.pickers.targetCode);
                        }
                    }
                }
            }
            MenuItem {
                visible: bar.narrow
                height: bar.narrow ? implicitHeight : 0
                checkable: true
                checked: bar.overlay.pinned
                text: bar.overlay.pinText
                onTriggered: bar.overlay.togglePinned()
            }
            MenuSeparator {
                visible: bar.narrow
                height: bar.narrow ? implicitHeight : 0
            }
            MenuItem {
                visible: bar.narrow
                height: bar.narrow ? implicitHeight : 0
                text: bar.overlay.endText + "…"
                onTriggered: bar.overlay.showEndDialog()
            }
            MenuItem {
                objectName: "overlay-" + bar.form + "-menu-clear"
                text: bar.clearing.clearText
                onTriggered: bar.clearRequested()
            }
            FramedMenu {
                id: forgetMenu
                objectName: "overlay-" + bar.form + "-menu-forget"
                title: bar.clearing.forgetTitle

                Instantiator {
                    model: bar.clearing.forgetChoices
                    delegate: MenuItem {
                        required property int index
                        required property int modelData
                        objectName: "overlay-" + bar.form + "-forget-" + modelData
                        text: bar.clearing.forgetTexts[index]
                        onTriggered: bar.clearing.forgetLast(modelData)
                    }
                    onObjectAdded: (index, item) => forgetMenu.insertItem(index, item as MenuItem)
                    onObjectRemoved: (index, item) => forgetMenu.removeItem(item as MenuItem)
                }
            }
            MenuItem {
                text: bar.overlay.notesText
                onTriggered: bar.workspaceRequested(0)
            }
            MenuItem {
                text: bar.overlay.questionsText.replace("&", "&&")
                onTriggered: bar.workspaceRequested(1)
            }
            MenuSeparator {}
            MenuItem {
                text: bar.overlay.settingsText
                onTriggered: bar.settingsRequested()
            }
        }
    }
}
