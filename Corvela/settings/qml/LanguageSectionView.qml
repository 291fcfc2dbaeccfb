pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Settings
import Pelnor.Controls

// The "Language" section: the default language, also the interface's, and whether notes and
// answers are written in it.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property LanguageSection section: LanguageSection {
        engine: root.engine
    }

    title: root.section.title

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.pickerLabel
            textFormat: Text.PlainText
        }
        MenuPicker {
            id: picker
            objectName: "default-language"
            text: root.section.defaultLanguageName
            Accessible.name: "default-language"
            Accessible.description: root.section.pickerLabel
            Layout.fillWidth: true
            menu: languageMenu
        }
    }
    WrappingSwitch {
        objectName: "notes-in-default-language"
        text: root.section.notesLabel
        checked: root.section.notesInDefaultLanguage
        Accessible.name: "notes-in-default-language"
        Accessible.description: root.section.notesLabel
        Layout.fillWidth: true
        onToggled: root.section.notesInDefaultLanguage = checked
    }
    Label {
        id: explanation
        text: root.section.explanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: explanation.palette.placeholderText
        Layout.fillWidth: true
    }

    FramedMenu {
        id: languageMenu
        objectName: "default-language-menu"
    }
    Instantiator {
        model: root.section.languages
        onObjectAdded: (index, object) => languageMenu.insertItem(index, object as MenuItem)
        onObjectRemoved: (index, object) => languageMenu.removeItem(object as MenuItem)

        delegate: LanguageLabel {
            id: choice
            required property string value
            required property string flag
            required name

            objectName: "default-language-" + choice.value
            engine: root.engine
            code: choice.flag
            checkable: true
            checked: choice.value === root.section.defaultLanguage
            onTriggered: root.section.defaultLanguage = choice.value
        }
    }
}
