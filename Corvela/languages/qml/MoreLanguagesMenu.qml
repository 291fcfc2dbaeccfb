pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Controls

// The "More languages" submenu of a language menu: one row per entry, in order; picking one
// reports its code. It puts itself into `menu` at `at` (the end when -1) while it has entries
// and leaves no empty submenu behind when it has none. Its rows are made as `menu` first
// opens, before the submenu can.
Instantiator {
    id: root

    required property Engine engine
    required property Menu menu
    required property LanguageEntries entries
    property int at: -1
    // A language was picked from the submenu.
    signal picked(string code)

    readonly property InterfaceText moreTitle: InterfaceText {
        engine: root.engine
        source: "更多语言 / More languages"
    }
    readonly property Menu more: FramedMenu {
        objectName: "more-languages"
        title: root.moreTitle.text
    }
    property bool placed: false

    // The submenu is in `menu` exactly while it has entries.
    function place() {
        const wanted = (root.entries?.count ?? 0) > 0;
        if (wanted === root.placed) {
            return;
        }
        root.placed = wanted;
        if (wanted && root.at < 0) {
            root.menu.addMenu(root.more);
        } else if (wanted) {
            root.menu.insertMenu(root.at, root.more);
        } else {
            for (let i = 0; i < root.menu.count; ++i) {
                if (root.menu.menuAt(i) === root.more) {
                    root.menu.takeMenu(i);
                    break;
                }
            }
        }
    }

    readonly property Connections placing: Connections {
        target: root.entries
        function onCountChanged() {
            root.place();
        }
    }
    readonly property Connections opening: Connections {
        target: root.menu
        enabled: !root.active
        function onAboutToShow() {
            root.active = true;
        }
    }
    Component.onCompleted: root.place()

    model: root.entries
    active: false
    onObjectAdded: (index, object) => root.more.insertItem(index, object as MenuItem)
    onObjectRemoved: (index, object) => root.more.removeItem(object as MenuItem)

    delegate: LanguageLabel {
        id: label
        engine: root.engine
        onTriggered: root.picked(label.code)
    }
}
