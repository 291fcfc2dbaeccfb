pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Settings
import Pelnor.Teams
import Pelnor.Controls

// The Teams section: the connection's status with its one action, the connection setup and
// the last sign-in's failure; the setup wizard opens at the step the section asks for.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property TeamsSection section: TeamsSection {
        engine: root.engine
    }

    title: root.section.title
    footer: root.section.footer

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Label {
            objectName: "teams-status"
            text: root.section.statusText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Spinner {
            objectName: "teams-busy"
            visible: root.section.busy
            running: root.section.busy
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        PushButton {
            objectName: "teams-setup"
            visible: root.section.state === "setup"
            text: root.section.actionText
            Accessible.name: "teams-setup"
            onClicked: root.section.act()
        }
        PushButton {
            objectName: "teams-sign-in"
            visible: root.section.state === "signedOut"
            enabled: !root.section.busy
            text: root.section.actionText
            onClicked: root.section.act()
        }
        PushButton {
            objectName: "teams-disconnect"
            visible: root.section.state === "connected"
            text: root.section.actionText
            onClicked: root.section.act()
        }
    }
    PushButton {
        objectName: "teams-connection-setup"
        visible: root.section.state !== "setup"
        text: root.section.setupTitle
        onClicked: root.section.openConnectionSetup()
    }
    RowLayout {
        visible: root.section.lastError !== ""
        spacing: 8
        Layout.fillWidth: true

        Image {
            source: "../icons/error.svg"
            sourceSize: Qt.size(14, 14)
            Layout.alignment: Qt.AlignTop
        }
        Label {
            objectName: "teams-error"
            text: root.section.lastError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            Layout.fillWidth: true
        }
    }

    TeamsSetupDialog {
        id: wizard

        engine: root.engine
        onVisibleChanged: {
            if (!wizard.visible) {
                root.section.setupClosed();
            }
        }
    }
    Connections {
        target: root.section

        function onSetupStepChanged() {
            if (root.section.setupStep >= 0 && !wizard.visible) {
                wizard.startStep = root.section.setupStep;
                wizard.begin();
            }
        }
    }
}
