pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Settings
import Pelnor.Controls

// The "Translation" section: the translator of live lines and the language they go into.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property TranslationSection section: TranslationSection {
        engine: root.engine
    }

    title: root.section.title

    GridLayout {
        columns: 2
        columnSpacing: 10
        rowSpacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.backendLabel
            textFormat: Text.PlainText
        }
        FramedComboBox {
            id: backendPicker
            objectName: "translation-backend"
            model: root.section.backends
            textRole: "title"
            valueRole: "value"
            currentIndex: root.section.backendIndex
            Accessible.name: root.section.backendLabel
            Layout.fillWidth: true
            onActivated: root.section.backend = backendPicker.currentValue

            delegate: ChoiceDelegate {
                objectName: "translation-backend-" + value
                picker: backendPicker
            }
        }
        Label {
            text: root.section.targetLabel
            textFormat: Text.PlainText
        }
        MenuPicker {
            id: targetPicker
            objectName: "translation-target"
            text: root.section.shownTargetName
            Accessible.name: root.section.targetLabel
            Layout.fillWidth: true
            menu: targetMenu
        }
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
        id: targetMenu
        objectName: "translation-target-menu"
    }
    Instantiator {
        model: root.section.targets
        onObjectAdded: (index, object) => targetMenu.insertItem(index, object as MenuItem)
        onObjectRemoved: (index, object) => targetMenu.removeItem(object as MenuItem)

        delegate: LanguageLabel {
            id: target
            required property string value

            objectName: "translation-target-" + target.value
            engine: root.engine
            code: target.value
            checkable: true
            checked: target.value === root.section.shownTarget
            onTriggered: root.section.pickTarget(target.value)
        }
    }
}
