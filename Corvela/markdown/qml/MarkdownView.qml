pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pelnor.Markdown

// Markdown drawn block by block in the palette's colours; text can be selected inside a block.
// Only links the parser let through are links: the window that shows the view routes them
// (time links to the controller, the others to the desktop).
ListView {
    id: root

    property alias markdown: blocks.markdown
    // Images are shown only from below this folder (for example the knowledge base).
    property alias imageRoot: blocks.imageRoot
    property real padding: 16
    // The interface's own size unless the screen names one: headings are sized from it.
    property real textPointSize: fontProbe.font.pointSize > 0 ? fontProbe.font.pointSize : 10
    property color textColor: root.palette.text
    // The window's font unless the screen names one (for example per interface language).
    property string fontFamily: fontProbe.font.family

    signal linkActivated(string link)

    clip: true
    spacing: 8
    topMargin: root.padding
    bottomMargin: root.padding
    // The list lays its blocks out at x 0, so the side padding is the list's own margin.
    leftMargin: root.padding
    rightMargin: root.padding
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    cacheBuffer: 0
    ScrollBar.vertical: ScrollBar {}

    Label {
        id: fontProbe
        visible: false
    }

    model: MarkdownModel {
        id: blocks
        codeBackground: root.palette.alternateBase
        rule: root.palette.mid
        quote: root.palette.placeholderText
        link: root.palette.link
    }

    delegate: TextEdit {
        id: block
        required property string html
        required property int index

        objectName: "markdown-block-" + block.index
        width: root.width - 2 * root.padding
        readOnly: true
        selectByMouse: true
        persistentSelection: false
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        text: block.html
        color: root.textColor
        selectionColor: root.palette.highlight
        selectedTextColor: root.palette.highlightedText
        font.pointSize: root.textPointSize
        font.family: root.fontFamily
        onLinkActivated: link => root.linkActivated(link)
        Accessible.role: Accessible.StaticText
        Accessible.name: block.getText(0, block.length)

        HoverHandler {
            enabled: block.hoveredLink.length > 0
            cursorShape: Qt.PointingHandCursor
        }
    }
}
