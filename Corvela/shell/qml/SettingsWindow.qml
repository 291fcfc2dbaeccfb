import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Shell
import Pelnor.Settings

// The settings window: the one long form at its fixed size.
ApplicationWindow {
    id: window
    required property PelnorApp app
    required property Engine engine
    objectName: "settings"
    width: 540
    height: 720
    minimumWidth: 540
    maximumWidth: 540
    minimumHeight: 720
    maximumHeight: 720

    SettingsFormView {
        id: form

        objectName: "settingsContent"
        anchors.fill: parent
        engine: window.engine
        onDiagnosticsWanted: form.diagnosticsExported(window.app.exportDiagnostics())
    }
}
