pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library
import Pelnor.Controls

// Recently deleted: the items of the trash, newest deletion first, each with the days it has
// left and the button that puts it back.
Item {
    id: page

    required property MainWindow window
    // The key of the item waiting for its removal for good, empty for none.
    property string confirmOne

    function tr(pair: string): string {
        return page.window.text(pair, page.window.engine.uiLang)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            Label {
                Layout.fillWidth: true
                text: page.tr("最近删除 / Recently deleted")
                font.pixelSize: 20
                font.bold: true
            }
            DestructiveButton {
                objectName: "trash-delete-all"
                enabled: list.count > 0
                text: page.tr("全部删除 / Delete all")
                onClicked: confirmAll.open()
            }
        }
        Label {
            objectName: "trash-empty"
            Layout.leftMargin: 16
            visible: list.count === 0
            text: page.tr("最近没有删除任何东西 / Nothing was deleted recently")
            color: page.palette.placeholderText
        }
        ListView {
            id: list
            objectName: "trash-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.window.trash
            delegate: TrashRowDelegate {
                width: list.width
                window: page.window
                onDeleteForGood: key => {
                    page.confirmOne = key
                    confirmOneDialog.open()
                }
            }
            ScrollBar.vertical: ScrollBar {}
            footer: Label {
                width: list.width
                visible: list.count > 0
                text: page.tr("删除的记录和文档在这里保留 30 天，之后自动删除。 / Deleted records and documents stay here for 30 days, then they are removed for good.")
                wrapMode: Text.Wrap
                padding: 16
                font.pixelSize: 12
                color: page.palette.placeholderText
            }
        }
    }

    WindowDialog {
        id: confirmAll
        objectName: "trash-confirm-all"
        width: 380
        title: page.window.trashAllTitle
        Label {
            text: page.tr("之后无法恢复。 / They cannot be restored afterwards.")
        }
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "trash-confirm-all-delete"
                text: page.tr("删除 / Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    page.window.trash.deleteAll()
                    confirmAll.close()
                }
            }
            PushButton {
                text: page.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    WindowDialog {
        id: confirmOneDialog
        objectName: "trash-confirm-one"
        width: 380
        title: page.window.trash.deleteForGoodTitle(page.confirmOne)
        onClosed: page.confirmOne = ""
        Label {
            text: page.tr("之后无法恢复。 / They cannot be restored afterwards.")
        }
        footer: DialogButtonBox {
            DestructiveButton {
                objectName: "trash-confirm-one-delete"
                text: page.tr("删除 / Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    page.window.trash.deleteForGood(page.confirmOne)
                    confirmOneDialog.close()
                }
            }
            PushButton {
                text: page.tr("取消 / Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
