pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Settings
import Pelnor.Controls

// The picker of an AI provider: one row per offered provider, its name in the interface
// language, each row tagged with the provider's id.
FramedComboBox {
    id: root

    required property ProviderRows providers
    // The chosen provider's id.
    required property string providerId
    // The user picked another provider.
    signal picked(string providerId)

    objectName: "ai-provider"
    model: root.providers
    textRole: "name"
    valueRole: "providerId"
    currentIndex: root.count > 0 ? root.indexOfValue(root.providerId) : -1
    Accessible.name: root.currentText
    onActivated: {
        root.picked(String(root.currentValue));
        // The caller's providerId stays the one the picker shows.
        root.currentIndex = Qt.binding(() => root.count > 0 ? root.indexOfValue(root.providerId) : -1);
    }

    delegate: ItemDelegate {
        id: row

        required property int index
        required property string providerId
        required property string name

        objectName: "ai-provider-" + row.providerId
        width: root.width
        text: row.name
        highlighted: root.highlightedIndex === row.index
        Accessible.name: row.name
    }
}
