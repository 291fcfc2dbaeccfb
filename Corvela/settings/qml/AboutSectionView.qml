pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Settings

// The "About" section and the licences sheet it opens.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property AboutSection section: AboutSection {
        engine: root.engine
    }

    title: root.section.title

    Button {
        objectName: "settings-licenses"
        text: root.section.licensesTitle
        onClicked: root.section.openLicenses()
    }

    LicensesDialog {
        section: root.section
    }
}
