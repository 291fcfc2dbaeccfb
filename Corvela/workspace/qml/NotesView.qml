pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Markdown
import Pelnor.Session
import Pelnor.Workspace

// The live notes of the running session as Markdown, their time links going back into the
// transcript through the controller and any other link to the desktop; while there are none
// yet, the waiting text.
Item {
    id: root

    required property Engine engine
    required property Workspace workspace

    Label {
        objectName: "notes-waiting"
        visible: root.engine.notesMarkdown === ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 40
        text: root.workspace.notesWaiting
        textFormat: Text.PlainText
        color: root.palette.placeholderText
    }

    MarkdownView {
        objectName: "notes-markdown"
        visible: root.engine.notesMarkdown !== ""
        anchors.fill: parent
        markdown: root.engine.notesMarkdown
        onLinkActivated: link => root.workspace.openLink(link)
    }
}
