pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Settings
import Pelnor.Controls

// The licences sheet: the document of the outside software's licences as written, in a
// scrolling view under a title that stays, closed by Done or Escape.
WindowDialog {
    id: dialog

    required property AboutSection section

    objectName: "licenses"
    // The window's overlay is its parent once the window is there.
    width: dialog.parent ? dialog.parent.width - 24 : 0
    height: dialog.parent ? dialog.parent.height - 24 : 0
    focus: true
    title: dialog.section.licensesTitle
    onClosed: dialog.section.closeLicenses()

    Connections {
        target: dialog.section

        function onShowLicensesChanged() {
            if (dialog.section.showLicenses) {
                dialog.open();
            } else {
                dialog.close();
            }
        }
    }

    ScrollView {
        id: scroll

        anchors.fill: parent
        // Shown whenever there is more to read than fits, and only then.
        ScrollBar.vertical: ScrollBar {
            objectName: "licenses-scroll-bar"
            parent: scroll
            x: scroll.mirrored ? 0 : scroll.width - width
            y: scroll.topPadding
            height: scroll.availableHeight
            // Not before the sheet is laid out, when any text is taller than the empty view.
            policy: scroll.availableHeight > 0 && scroll.contentHeight > scroll.availableHeight
                    ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        FramedTextArea {
            objectName: "licenses-text"
            text: dialog.section.licensesText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            font.pixelSize: 11
            Accessible.name: dialog.section.licensesTitle
        }
    }

    header: Label {
        objectName: "licenses-title"
        text: dialog.title
        textFormat: Text.PlainText
        font.bold: true
        padding: 12
        elide: Text.ElideRight
    }

    footer: DialogButtonBox {
        AccentButton {
            objectName: "licenses-done"
            text: dialog.section.doneTitle
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
