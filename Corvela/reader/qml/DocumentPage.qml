pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Session
import Pelnor.Reader
import Pelnor.Markdown

// One Markdown file of the knowledge base as a read-only sheet of paper, at most 780 points
// wide and centred on the window's background; its text can be selected and its links go to
// the page's model.
Rectangle {
    id: root

    required property Engine engine
    required property string project
    required property string name
    property bool compact: root.width < 640

    readonly property DocumentPageModel page: DocumentPageModel {
        engine: root.engine
        project: root.project
        name: root.name
    }

    objectName: "document-page"
    color: root.palette.window
    implicitWidth: 820
    implicitHeight: 600

    PaperSheet {
        objectName: "document-sheet"
        readonly property real outer: root.compact ? 12 : 20
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: outer
        anchors.bottomMargin: outer
        width: Math.min(780, root.width - 2 * outer)
        radius: root.compact ? 14 : 4
        shadowRadius: root.compact ? 4 : 10
        shadowOffset: root.compact ? 1 : 3

        MarkdownView {
            objectName: "document-text"
            anchors.fill: parent
            markdown: root.page.text
            padding: root.compact ? 18 : 44
            topMargin: root.compact ? 20 : 36
            bottomMargin: root.compact ? 20 : 36
            onLinkActivated: link => root.page.openLink(link)
        }
    }
}
