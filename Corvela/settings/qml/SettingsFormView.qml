pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session

// The settings window's one long form: its sections in their fixed order, each control
// storing its setting as soon as it changes.
ScrollView {
    id: root

    required property Engine engine
    // "Export diagnostics…": the program builds the package and hands it to
    // diagnosticsExported().
    signal diagnosticsWanted()

    function diagnosticsExported(archive: string) {
        about.diagnosticsExported(archive);
    }

    implicitWidth: 540
    implicitHeight: 720
    padding: 20
    contentWidth: availableWidth

    ColumnLayout {
        width: root.availableWidth
        spacing: 22

        MeSectionView {
            objectName: "settings-section-me"
            engine: root.engine
            Layout.fillWidth: true
        }
        AudioInputSectionView {
            objectName: "settings-section-audio"
            engine: root.engine
            Layout.fillWidth: true
        }
        SpeakerSectionView {
            objectName: "settings-section-speakers"
            engine: root.engine
            Layout.fillWidth: true
        }
        TeamsSectionView {
            objectName: "settings-section-teams"
            engine: root.engine
            Layout.fillWidth: true
        }
        AutomationSectionView {
            objectName: "settings-section-automation"
            engine: root.engine
            Layout.fillWidth: true
        }
        AiSectionView {
            objectName: "settings-section-ai"
            engine: root.engine
            Layout.fillWidth: true
        }
        LanguageSectionView {
            objectName: "settings-section-language"
            engine: root.engine
            Layout.fillWidth: true
        }
        TranslationSectionView {
            objectName: "settings-section-translation"
            engine: root.engine
            Layout.fillWidth: true
        }
        SpeechSectionView {
            objectName: "settings-section-speech"
            engine: root.engine
            Layout.fillWidth: true
        }
        CaptionsSectionView {
            objectName: "settings-section-captions"
            engine: root.engine
            Layout.fillWidth: true
        }
        NotesSectionView {
            objectName: "settings-section-notes"
            engine: root.engine
            Layout.fillWidth: true
        }
        AppearanceSectionView {
            objectName: "settings-section-appearance"
            engine: root.engine
            Layout.fillWidth: true
        }
        AboutSectionView {
            id: about

            objectName: "settings-section-about"
            engine: root.engine
            Layout.fillWidth: true
            onDiagnosticsWanted: root.diagnosticsWanted()
        }
    }
}
