pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pelnor.Controls
import Pelnor.Session
import Pelnor.Settings

// The "Automation" section: naming sessions after the calendar, the calendars read, and the
// global hot keys.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property AutomationSection section: AutomationSection {
        engine: root.engine
    }

    title: root.section.title

    WrappingSwitch {
        objectName: "settings-calendar-naming"
        text: root.section.calendarLabel
        checked: root.section.calendarNaming
        Accessible.name: root.section.calendarLabel
        Layout.fillWidth: true
        onToggled: root.section.calendarNaming = checked
    }
    Label {
        id: calendarExplanation
        text: root.section.calendarExplanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: calendarExplanation.palette.placeholderText
        Layout.fillWidth: true
    }
    Label {
        text: root.section.calendarFilesLabel
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Repeater {
        model: root.section.calendarFiles

        delegate: CalendarFileDelegate {
            Layout.fillWidth: true
            section: root.section
        }
    }
    RowLayout {
        spacing: 10

        PushButton {
            objectName: "settings-calendar-add-file"
            text: root.section.addFileTitle
            onClicked: fileDialog.open()
        }
        PushButton {
            objectName: "settings-calendar-add-folder"
            text: root.section.addFolderTitle
            onClicked: folderDialog.open()
        }
    }
    WrappingSwitch {
        objectName: "settings-hotkeys"
        text: root.section.hotkeysLabel
        checked: root.section.hotkeysEnabled
        Accessible.name: root.section.hotkeysLabel
        Layout.fillWidth: true
        onToggled: root.section.hotkeysEnabled = checked
    }
    Label {
        id: legend
        text: root.section.hotkeysLegend
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: legend.palette.placeholderText
        Layout.fillWidth: true
    }
    Label {
        id: commandLine
        text: root.section.commandLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: commandLine.palette.placeholderText
        Layout.fillWidth: true
    }

    FileDialog {
        id: fileDialog
        nameFilters: ["iCalendar (*.ics)"]
        onAccepted: root.section.addCalendarFile(fileDialog.selectedFile)
    }
    FolderDialog {
        id: folderDialog
        onAccepted: root.section.addCalendarFile(folderDialog.selectedFolder)
    }
}
