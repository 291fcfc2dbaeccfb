import QtQuick
import QtQuick.Controls
import Pelnor.Controls

// Text drawn in the interface font by a control, by a text item that inherits nothing, by the
// rows of a view and by a closed menu, beside a field that names its own family.
Item {
    id: root
    objectName: "fixture"
    width: 320
    height: 240

    function openMenu() {
        menu.popup(root, 10, 10);
    }

    Label {
        objectName: "label"
        text: "会议 Meeting"
        font.pixelSize: 20
        font.bold: true
    }
    TextEdit {
        objectName: "edit"
        y: 40
        text: "会议记录"
        readOnly: true
    }
    TextEdit {
        objectName: "code"
        y: 70
        text: "https://example.org"
        font.family: "monospace"
        readOnly: true
    }
    ListView {
        y: 100
        width: 200
        height: 60
        model: 2
        delegate: Label {
            required property int index
            objectName: "row-" + index
            text: "第" + index + "行"
        }
    }
    FramedMenu {
        id: menu

        MenuItem {
            objectName: "menu-item"
            text: "导出"
        }
    }
}
