pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Settings
import Pelnor.Controls

// The "About" section: the product and its version, the privacy and support links, the
// diagnostics export with what it holds, and the licences sheet. The program builds the
// diagnostics package when asked (diagnosticsWanted) and hands it back through
// diagnosticsExported(); the section then asks where to save it.
SettingsGroupView {
    id: root

    required property Engine engine
    readonly property AboutSection section: AboutSection {
        engine: root.engine
    }
    signal diagnosticsWanted()

    // The package the program built; empty when the export failed, and nothing is asked.
    function diagnosticsExported(archive: string) {
        root.section.offerArchive(archive);
    }

    title: root.section.title

    RowLayout {
        spacing: 8
        Layout.fillWidth: true

        Label {
            objectName: "settings-product-name"
            text: root.section.productName
            font.weight: Font.DemiBold
        }
        Item {
            Layout.fillWidth: true
        }
        Label {
            objectName: "settings-version"
            text: root.section.versionText
            color: root.palette.placeholderText
            font.features: { "tnum": 1 }
        }
    }
    RowLayout {
        spacing: 4

        PushButton {
            objectName: "settings-privacy"
            flat: true
            text: root.section.privacyTitle
            palette.buttonText: root.palette.link
            onClicked: root.section.openPrivacy()
        }
        PushButton {
            objectName: "settings-support"
            flat: true
            text: root.section.supportTitle
            palette.buttonText: root.palette.link
            onClicked: root.section.openSupport()
        }
    }
    PushButton {
        objectName: "settings-export-diagnostics"
        text: root.section.exportTitle
        onClicked: root.diagnosticsWanted()
    }
    Label {
        objectName: "settings-export-note"
        text: root.section.exportNote
        font.pixelSize: 11
        color: root.palette.placeholderText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    PushButton {
        objectName: "settings-licenses"
        text: root.section.licensesTitle
        onClicked: root.section.openLicenses()
    }

    LicensesDialog {
        section: root.section
    }

    FileDialog {
        id: savePanel

        objectName: "diagnostics-save-panel"
        fileMode: FileDialog.SaveFile
        nameFilters: ["ZIP (*.zip)"]
        onAccepted: root.section.saveArchive(savePanel.selectedFile)
        onRejected: root.section.archiveDismissed()
    }
    Connections {
        target: root.section

        function onArchiveChanged() {
            if (root.section.archive !== "") {
                savePanel.selectedFile = root.section.proposedFile;
                ProposedName.open(savePanel);
            }
        }
    }
}
