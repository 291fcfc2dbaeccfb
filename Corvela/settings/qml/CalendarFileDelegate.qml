pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Settings
import Pelnor.Controls

// One calendar file or folder that the calendar reads, with its Remove button.
RowLayout {
    id: row

    required property AutomationSection section
    required property int index
    required property string value
    required property string title

    objectName: "settings-calendar-file-" + index
    spacing: 10
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title

    Label {
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        Layout.fillWidth: true
    }
    PushButton {
        objectName: "settings-calendar-file-remove-" + row.index
        text: row.section.removeTitle
        onClicked: row.section.removeCalendarFile(row.value)
    }
}
