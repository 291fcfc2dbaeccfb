pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Settings
import Pelnor.Controls

// The "Me" section: the user's own name.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property MeSection section: MeSection {
        engine: root.engine
    }

    title: root.section.title
    footer: root.section.footer

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.nameLabel
            textFormat: Text.PlainText
        }
        FramedTextField {
            objectName: "settings-user-name"
            text: root.section.userName
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            Accessible.name: "settings-user-name"
            Accessible.description: root.section.nameLabel
            Layout.fillWidth: true
            onTextEdited: root.section.userName = text
        }
    }
}
