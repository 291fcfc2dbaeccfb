pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Settings
import Pelnor.Controls

// The "Appearance" section: the theme as three segments.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property AppearanceSection section: AppearanceSection {
        engine: root.engine
    }

    title: root.section.title

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.themeLabel
            textFormat: Text.PlainText
        }
        RowLayout {
            spacing: 0
            Layout.fillWidth: true

            Repeater {
                model: root.section.themes

                delegate: ToggleButton {
                    id: segment
                    required property int index
                    required property string value
                    required property string title

                    objectName: "settings-theme-" + segment.value
                    text: segment.title
                    checked: segment.index === root.section.themeIndex
                    Layout.fillWidth: true
                    onClicked: {
                        root.section.appearance = segment.value
                        segment.checked = Qt.binding(() => segment.index === root.section.themeIndex)
                    }
                }
            }
        }
    }
}
