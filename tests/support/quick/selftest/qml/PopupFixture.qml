import QtQuick
import QtQuick.Controls
import Pelnor.Controls

// The shared popups opened from small items near the window's edges: a dialog declared in
// a corner cell, and a menu opened at the right edge with a row wider than the window.
Item {
    id: root
    width: 360
    height: 260

    function openDialog() {
        dialog.open();
    }
    function openMenu() {
        menu.popup(corner, corner.width - 4, corner.height);
    }

    Rectangle {
        id: cell
        objectName: "cell"
        width: 80
        height: 60
        color: root.palette.base

        WindowDialog {
            id: dialog
            objectName: "dialog"
            title: "Delete the record?"
            standardButtons: Dialog.Ok | Dialog.Cancel

            Label {
                text: "It goes to the trash."
            }
        }
    }
    Rectangle {
        id: corner
        x: root.width - width
        y: 20
        width: 40
        height: 30
        color: root.palette.button
    }
    FramedMenu {
        id: menu
        objectName: "menu"

        MenuItem {
            objectName: "menu-short"
            text: "Short"
        }
        ChoiceMenuItem {
            objectName: "menu-wide"
            text: "A row wider than the usual width of a menu"
            checked: true
        }
    }
}
