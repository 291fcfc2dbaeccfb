import QtQuick
import QtQuick.Controls

// Buttons a user can and cannot click, a field to type into, and a menu.
Item {
    id: root
    width: 320
    height: 240

    property int clicks: 0
    property bool coverShown: true
    property string chosen: ""

    function openMenu() {
        menu.popup(root, 150, 20);
    }

    Button {
        objectName: "open"
        x: 10; y: 10
        text: "Open"
        Accessible.name: "Open the list"
        onClicked: root.clicks++
    }
    Button {
        objectName: "hidden"
        x: 120; y: 10
        text: "Hidden"
        visible: false
        onClicked: root.clicks++
    }
    Button {
        objectName: "disabled"
        x: 120; y: 10
        text: "Disabled"
        enabled: false
        onClicked: root.clicks++
    }
    Button {
        objectName: "covered"
        x: 10; y: 60
        text: "Covered"
        onClicked: root.clicks++
    }
    Rectangle {
        objectName: "cover"
        x: 0; y: 50
        width: 200; height: 60
        color: "gray"
        visible: root.coverShown
        MouseArea { anchors.fill: parent }
    }
    Button {
        objectName: "outside"
        x: 400; y: 10
        text: "Outside"
        onClicked: root.clicks++
    }
    TextField {
        objectName: "field"
        x: 10; y: 130
        width: 200
    }
    Repeater {
        model: 2
        delegate: Item { objectName: "twin" }
    }
    // A menu whose last item takes its height as the menu shows: the menu lays it out at the
    // window's next layout.
    Menu {
        id: menu

        MenuItem { text: "First"; onTriggered: root.chosen = "first" }
        MenuItem { text: "Second"; onTriggered: root.chosen = "second" }
        MenuItem {
            objectName: "menu-last"
            height: menu.visible ? implicitHeight : 0
            text: "Last"
            onTriggered: root.chosen = "last"
        }
    }
}
