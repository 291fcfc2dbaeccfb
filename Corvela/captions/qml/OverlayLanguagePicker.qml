pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Controls

// One of the language group's pickers: the chosen language's flag and short label, opening
// a menu of the languages, each a flag and short label with the chosen one marked; with a
// "more" list, a divider and the more-languages submenu follow. Its rows are named
// `objectName` + "-" + code.
AbstractButton {
    id: picker

    required property Engine engine
    required property LanguageEntries entries
    // The rest of a long list; none for the target picker.
    property LanguageEntries moreEntries: null
    required property string current
    property string help: ""
    signal picked(string code)

    readonly property LanguageTitle face: LanguageTitle {
        engine: picker.engine
        code: picker.current
        short: true
    }

    implicitHeight: 22
    leftPadding: 6
    rightPadding: 6
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: picker.face.text
    Accessible.description: picker.help
    ToolTip.visible: hovered && picker.help !== "" && !menu.opened
    ToolTip.text: picker.help

    background: Rectangle {
        radius: height / 2
        color: Qt.alpha(picker.palette.windowText, picker.down || menu.opened ? 0.14 : 0.07)
    }
    contentItem: RowLayout {
        spacing: 4

        Item {
            Layout.fillWidth: true
        }
        FlagIcon {
            code: picker.current
            size: 14
        }
        Label {
            Layout.maximumWidth: picker.availableWidth - 22
            text: picker.face.text
            elide: Text.ElideRight
            font.pixelSize: 12
            font.weight: Font.Medium
            color: picker.palette.windowText
        }
        Item {
            Layout.fillWidth: true
        }
    }
    // The rows are made as the menu first opens: a panel holds several pickers of about a
    // hundred languages each, which made the panel's first show stall.
    onClicked: {
        menu.wanted = true;
        menu.popup(picker, 0, picker.height + 2);
    }

    // A window of its own, so that the panel's height does not cut it.
    FramedMenu {
        id: menu
        objectName: picker.objectName + "-menu"
        popupType: Popup.Window

        Instantiator {
            model: picker.entries
            active: menu.wanted
            onObjectAdded: (index, object) => menu.insertItem(index, object as MenuItem)
            onObjectRemoved: (index, object) => menu.removeItem(object as MenuItem)

            delegate: LanguageLabel {
                id: row
                engine: picker.engine
                objectName: picker.objectName + "-" + row.code
                short: true
                checkable: true
                checked: row.code === picker.current
                onTriggered: {
                    picker.picked(row.code);
                    // A click flips the mark; the choice decides it.
                    row.checked = Qt.binding(() => row.code === picker.current);
                }
            }
        }
        MenuSeparator {
            visible: picker.moreEntries !== null && picker.moreEntries.count > 0
            height: visible ? implicitHeight : 0
        }
        MoreLanguagesMenu {
            engine: picker.engine
            menu: menu
            entries: picker.moreEntries
            onPicked: code => picker.picked(code)
        }
    }
}
