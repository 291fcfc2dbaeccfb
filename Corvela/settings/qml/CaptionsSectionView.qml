pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Settings

// The "Captions" section: how the caption overlay and its docked panel look.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property CaptionsSection section: CaptionsSection {
        engine: root.engine
    }

    title: root.section.title

    Repeater {
        model: root.section.rows

        delegate: SliderRowDelegate {
            Layout.fillWidth: true
            section: root.section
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
}
