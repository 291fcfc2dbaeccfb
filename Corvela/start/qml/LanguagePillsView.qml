pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Start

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

    // One pill's face: the menu mark, the caption, the flag (small before the code, or large
    // after it) and the short code, on a faint capsule.
    component Pill: AbstractButton {
        id: pill

        property string caption: ""
        property string code: ""
        property bool hasCode: true
        property string shortText: ""
        property bool largeFlag: false

        implicitHeight: root.pillHeight
        implicitWidth: face.implicitWidth + 12 + (pill.hasCode && pill.largeFlag ? 5 : 14)
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: (pill.caption !== "" ? pill.caption + " " : "") + pill.shortText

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

                Image {
                    source: "../icons/updown.svg"
                    sourceSize: Qt.size(8, 10)
                }
                Label {
                    visible: pill.caption !== ""
                    text: pill.caption
                    color: pill.palette.placeholderText
                }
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

    spacing: 8

    Pill {
        id: sourcePill
        objectName: "pill-source"
        caption: root.captioned ? root.recognizeText.text : ""
        code: root.pills.sourceCode
        shortText: root.pills.sourceShort
        largeFlag: root.pills.sourceLargeFlag
        onClicked: sourceMenu.popup(sourcePill, 0, sourcePill.height + 4)

        Menu {
            id: sourceMenu
            objectName: "source-menu"

            Instantiator {
                model: root.pills.sourceMain
                onObjectAdded: (index, object) => sourceMenu.insertItem(index, object as MenuItem)
                onObjectRemoved: (index, object) => sourceMenu.removeItem(object as MenuItem)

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
                menu: sourceMenu
                entries: root.pills.sourceMore
                onPicked: code => root.pills.pickSource(code)
            }
        }
    }

    Image {
        source: "../icons/arrow-right.svg"
        sourceSize: Qt.size(12, 12)
        Accessible.ignored: true
    }

    Pill {
        id: targetPill
        objectName: "pill-target"
        caption: root.captioned ? root.translateText.text : ""
        code: root.pills.targetCode
        hasCode: root.pills.translating
        shortText: root.pills.targetShort
        largeFlag: root.pills.targetLargeFlag
        onClicked: targetMenu.popup(targetPill, 0, targetPill.height + 4)

        Menu {
            id: targetMenu
            objectName: "target-menu"

            MenuItem {
                objectName: "target-off"
                text: root.dontTranslateText.text
                checkable: true
                checked: !root.pills.translating
                onTriggered: root.pills.pickTarget("-")
            }
            MenuSeparator {}

            Instantiator {
                model: root.pills.targets
                // After "Don't translate" and the separator.
                onObjectAdded: (index, object) => targetMenu.insertItem(index + 2, object as MenuItem)
                onObjectRemoved: (index, object) => targetMenu.removeItem(object as MenuItem)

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

    // Keeps the pills together at the start of a wider row.
    Item {
        Layout.fillWidth: true
    }
}
