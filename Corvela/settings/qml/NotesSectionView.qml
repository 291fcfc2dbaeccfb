pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pelnor.Controls
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Settings

// The "Notes & questions" section: what the language model does in a meeting, the search
// model, the provider's embedding model, and where the knowledge base lives.
SettingsGroupView {
    id: root

    required property Engine engine
    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property Tr cancelText: Tr { source: "取消 / Cancel" }
    readonly property NotesSection section: NotesSection {
        engine: root.engine
    }

    title: root.section.title

    RowLayout {
        visible: !root.section.aiAvailable
        spacing: 8
        Layout.fillWidth: true

        StatusIcon {
            tone: "warning"
            Layout.alignment: Qt.AlignTop
        }
        Label {
            objectName: "notes-ai-not-ready"
            text: root.section.aiNotReadyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            Layout.fillWidth: true
        }
    }
    WrappingSwitch {
        objectName: "notes-low-power"
        text: root.section.lowPowerLabel
        checked: root.section.lowPower
        Accessible.name: root.section.lowPowerLabel
        Layout.fillWidth: true
        onToggled: root.section.lowPower = checked
    }
    WrappingSwitch {
        objectName: "notes-enabled"
        enabled: root.section.aiAvailable
        text: root.section.notesLabel
        checked: root.section.notesEnabled
        Accessible.name: root.section.notesLabel
        Layout.fillWidth: true
        onToggled: root.section.notesEnabled = checked
    }
    WrappingSwitch {
        objectName: "qa-enabled"
        enabled: root.section.aiAvailable
        text: root.section.qaLabel
        checked: root.section.qaEnabled
        Accessible.name: root.section.qaLabel
        Layout.fillWidth: true
        onToggled: root.section.qaEnabled = checked
    }
    WrappingSwitch {
        objectName: "qa-auto-answer"
        enabled: root.section.aiAvailable
        text: root.section.autoAnswerLabel
        checked: root.section.qaAutoAnswer
        Accessible.name: root.section.autoAnswerLabel
        Layout.fillWidth: true
        onToggled: root.section.qaAutoAnswer = checked
    }
    WrappingSwitch {
        objectName: "qa-general-fallback"
        enabled: root.section.aiAvailable
        text: root.section.fallbackLabel
        checked: root.section.qaGeneralFallback
        Accessible.name: root.section.fallbackLabel
        Layout.fillWidth: true
        onToggled: root.section.qaGeneralFallback = checked
    }
    WrappingSwitch {
        objectName: "qa-agent"
        enabled: root.section.apiAvailable
        text: root.section.agentLabel
        checked: root.section.qaAgent
        Accessible.name: root.section.agentLabel
        Layout.fillWidth: true
        onToggled: root.section.qaAgent = checked
    }
    Label {
        id: agentExplanation
        text: root.section.agentExplanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: agentExplanation.palette.placeholderText
        Layout.fillWidth: true
    }
    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        FramedProgressBar {
            objectName: "search-model-progress"
            visible: root.section.searchState === "downloading"
            value: root.section.progress
            Layout.fillWidth: true
            Layout.maximumWidth: 240
        }
        Label {
            objectName: "search-model-percent"
            visible: root.section.searchState === "downloading"
            text: root.section.percentText
            font.features: { "tnum": 1 }
        }
        PushButton {
            objectName: "search-model-cancel"
            visible: root.section.searchState === "downloading"
            text: root.cancelText.text
            Accessible.name: "search-model-cancel"
            onClicked: root.section.cancelSearchDownload()
        }
        Label {
            id: searchText
            objectName: "search-model-text"
            visible: root.section.searchState !== "downloading"
            text: root.section.searchText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: searchText.palette.placeholderText
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "search-model-remove"
            visible: root.section.searchState === "installed"
            text: root.section.removeTitle
            onClicked: root.section.removeSearchModel()
        }
        PushButton {
            objectName: "search-model-download"
            visible: root.section.searchState === "missing"
            enabled: root.section.canDownload
            text: root.section.downloadTitle
            Accessible.name: "search-model-download"
            onClicked: root.section.downloadSearchModel()
        }
    }
    ColumnLayout {
        objectName: "vector-progress"
        visible: root.section.vectorsWaiting
        spacing: 4
        Accessible.name: "vector-progress"
        Layout.fillWidth: true

        FramedProgressBar {
            value: root.section.vectorFraction
            Layout.fillWidth: true
        }
        Label {
            id: vectorText
            text: root.section.vectorText
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.features: { "tnum": 1 }
            color: vectorText.palette.placeholderText
        }
    }
    // The field's name stays above it once a model name hides the placeholder.
    Label {
        id: embeddingCaption
        objectName: "embedding-model-caption"
        visible: embeddingModel.text !== ""
        text: root.section.embeddingPlaceholder
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: embeddingCaption.palette.placeholderText
        Layout.fillWidth: true
        Layout.bottomMargin: -4
    }
    FramedTextField {
        id: embeddingModel
        objectName: "embedding-model"
        text: root.section.embeddingModel
        placeholderText: root.section.embeddingPlaceholder
        inputMethodHints: Qt.ImhNoPredictiveText
        Accessible.name: root.section.embeddingPlaceholder
        Layout.fillWidth: true
        onTextEdited: root.section.embeddingModel = text
        onAccepted: root.section.submitEmbeddingModel()
    }
    WrappingSwitch {
        objectName: "sync-enabled"
        text: root.section.syncLabel
        checked: root.section.syncEnabled
        Accessible.name: root.section.syncLabel
        Layout.fillWidth: true
        onToggled: root.section.syncEnabled = checked
    }
    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.syncFolderLabel
            textFormat: Text.PlainText
        }
        Label {
            id: syncFolder
            objectName: "sync-folder"
            text: root.section.syncFolder
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: syncFolder.palette.placeholderText
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "sync-folder-choose"
            text: root.section.chooseFolderTitle
            onClicked: folderDialog.open()
        }
    }
    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Label {
            text: root.section.storedInLabel
            textFormat: Text.PlainText
        }
        Label {
            id: storedIn
            objectName: "kb-stored-in"
            text: root.section.storedInText
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignRight
            color: storedIn.palette.placeholderText
            Layout.fillWidth: true
        }
    }
    Label {
        id: retrieval
        text: root.section.retrievalExplanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: retrieval.palette.placeholderText
        Layout.fillWidth: true
    }

    FolderDialog {
        id: folderDialog
        onAccepted: root.section.chooseSyncFolder(folderDialog.selectedFolder)
    }
}
