pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Start
import Pelnor.Controls

// The start screen's language pills: the language to recognize, an arrow, and the language to
// translate into (or none). Each pill opens its menu; a pick goes straight to the controller.
RowLayout {
    id: root

    required property Engine engine
    // The pills carry their captions ("Recognize", "Translate to"); off where space is short.
    property bool captioned: true

    readonly property LanguagePills pills: LanguagePills {
        engine: root.engine
    }
    readonly property InterfaceText recognizeText: InterfaceText {
        engine: root.engine
        source: "识别 / Recognize"
    }
    readonly property InterfaceText translateText: InterfaceText {
        engine: root.engine
        source: "翻译成 / Translate to"
    }
    readonly property InterfaceText dontTranslateText: InterfaceText {
        engine: root.engine
        source: "不翻译 / Don't translate"
    }
    readonly property int pillHeight: 34
    // The row's width with the captions, whether they show or not: what the card measures to
    // choose its arrangement. The layout rounds each item up, and spaces the filler too.
    readonly property real captionedWidth: Math.ceil(sourcePill.captionedWidth) + arrow.implicitWidth
        + Math.ceil(targetPill.captionedWidth) + 3 * root.spacing

    // One pill's face: the menu mark, the caption, the flag (small before the code, or large
    // after it) and the short code, on a faint capsule.
    component Pill: AbstractButton {
        id: pill

        property string caption: ""
        property bool showCaption: true
        property string code: ""
        property bool hasCode: true
        property string shortText: ""
        property bool largeFlag: false
        // Its width without the caption and with it, measured apart from whether it shows.
        readonly property real bareWidth: 12 + mark.implicitWidth + face.spacing
            + codeRow.implicitWidth + (pill.hasCode && pill.largeFlag ? 5 : 14)
        readonly property real captionedWidth: pill.bareWidth + captionLabel.implicitWidth + face.spacing

        implicitHeight: root.pillHeight
        implicitWidth: pill.showCaption ? pill.captionedWidth : pill.bareWidth
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: (pill.showCaption ? pill.caption + " " : "") + pill.shortText

        background: Rectangle {
            radius: height / 2
            color: Qt.alpha(pill.palette.windowText, pill.down ? 0.12 : 0.07)
        }
        contentItem: Item {
            RowLayout {
                id: face
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                IconImage {
                    id: mark
                    source: "../icons/updown.svg"
                    color: pill.palette.placeholderText
                    sourceSize: Qt.size(8, 10)
                }
                Label {
                    id: captionLabel
                    visible: pill.showCaption
                    text: pill.caption
                    color: pill.palette.placeholderText
                }
                RowLayout {
                    id: codeRow
                    spacing: 6

                    FlagIcon {
                        visible: pill.hasCode && !pill.largeFlag
                        code: pill.code
                        size: 17
                    }
                    Label {
                        text: pill.shortText
                        font.weight: Font.Medium
                        color: pill.palette.windowText
                    }
                    FlagIcon {
                        Layout.leftMargin: 2
                        visible: pill.hasCode && pill.largeFlag
                        code: pill.code
                        size: root.pillHeight - 10
                    }
                }
            }
        }
    }

    spacing: 8

    Pill {
        id: sourcePill
        objectName: "pill-source"
        caption: root.recognizeText.text
        showCaption: root.captioned
        code: root.pills.sourceCode
        shortText: root.pills.sourceShort
        largeFlag: root.pills.sourceLargeFlag
        // Each menu is made as it first opens, its rows with it: the pills alone are on screen
        // before.
        property FramedMenu menu: null
        onClicked: {
            sourcePill.menu = sourcePill.menu ?? sourceMenu.createObject(sourcePill) as FramedMenu
            sourcePill.menu.wanted = true
            sourcePill.menu.popup(sourcePill, 0, sourcePill.height + 4)
        }

        Component {
            id: sourceMenu

            FramedMenu {
                id: menu
                objectName: "source-menu"

                Instantiator {
                    model: root.pills.sourceMain
                    active: menu.wanted
                    onObjectAdded: (index, object) => menu.insertItem(index, object as MenuItem)
                    onObjectRemoved: (index, object) => menu.removeItem(object as MenuItem)

                    delegate: LanguageLabel {
                        id: sourceRow
                        engine: root.engine
                        objectName: "source-" + sourceRow.code
                        checkable: true
                        checked: sourceRow.code === root.pills.sourceCode
                        onTriggered: root.pills.pickSource(sourceRow.code)
                    }
                }
                MoreLanguagesMenu {
                    engine: root.engine
                    menu: menu
                    entries: root.pills.sourceMore
                    onPicked: code => root.pills.pickSource(code)
                }
            }
        }
    }

    IconImage {
        id: arrow
        source: "../icons/arrow-right.svg"
        color: root.palette.placeholderText
        sourceSize: Qt.size(12, 12)
        Accessible.ignored: true
    }

    Pill {
        id: targetPill
        objectName: "pill-target"
        caption: root.translateText.text
        showCaption: root.captioned
        code: root.pills.targetCode
        hasCode: root.pills.translating
        shortText: root.pills.targetShort
        largeFlag: root.pills.targetLargeFlag
        property FramedMenu menu: null
        onClicked: {
            targetPill.menu = targetPill.menu ?? targetMenu.createObject(targetPill) as FramedMenu
            targetPill.menu.wanted = true
            targetPill.menu.popup(targetPill, 0, targetPill.height + 4)
        }

        Component {
            id: targetMenu

            FramedMenu {
                id: menu
                objectName: "target-menu"

                ChoiceMenuItem {
                    objectName: "target-off"
                    text: root.dontTranslateText.text
                    checked: !root.pills.translating
                    onTriggered: root.pills.pickTarget("-")
                }
                MenuSeparator {}

                Instantiator {
                    model: root.pills.targets
                    active: menu.wanted
                    // After "Don't translate" and the separator.
                    onObjectAdded: (index, object) => menu.insertItem(index + 2, object as MenuItem)
                    onObjectRemoved: (index, object) => menu.removeItem(object as MenuItem)

                    delegate: LanguageLabel {
                        id: targetRow
                        engine: root.engine
                        objectName: "target-" + targetRow.code
                        checkable: true
                        checked: root.pills.translating && targetRow.code === root.pills.targetCode
                        onTriggered: root.pills.pickTarget(targetRow.code)
                    }
                }
            }
        }
    }

    // Keeps the pills together at the start of a wider row.
    Item {
        Layout.fillWidth: true
    }
}
