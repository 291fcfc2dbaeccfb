pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Library

// The page of one project: the start screen above, the search field, the records pinned first
// and then under their date headings, and while searching the full-text hits.
ColumnLayout {
    id: page

    required property MainWindow window

    function tr(pair: string): string {
        return page.window.text(pair, page.window.engine.uiLang)
    }

    spacing: 0

    // The start screen of a session in this project is its own screen; it takes this place.
    Frame {
        objectName: "start-screen-placeholder"
        Layout.fillWidth: true
        Layout.margins: 16
        Layout.preferredHeight: 96

        Label {
            anchors.centerIn: parent
            text: page.tr("开始会议 / Start a meeting")
            color: page.palette.placeholderText
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12

        Label {
            objectName: "project-title"
            Layout.fillWidth: true
            text: page.window.itemProject
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
        }
        TextField {
            id: search
            objectName: "search-records"
            Layout.preferredWidth: 260
            placeholderText: page.tr("搜索记录 / Search records")
            Accessible.name: "search-records"
            text: page.window.query
            onTextEdited: page.window.query = search.text
            Keys.onEscapePressed: page.window.query = ""
        }
    }

    ListView {
        id: list
        objectName: "record-list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.topMargin: 8
        clip: true
        model: page.window.records
        section.property: "section"
        section.delegate: Label {
            required property string section
            width: list.width
            text: section
            textFormat: Text.PlainText
            leftPadding: 16
            topPadding: 12
            bottomPadding: 4
            font.pixelSize: 12
            font.bold: true
            color: page.palette.placeholderText
        }
        delegate: RecordRowDelegate {
            width: list.width
            window: page.window
        }
        ScrollBar.vertical: ScrollBar {}

        header: Item {
            width: list.width
            height: empty.visible ? empty.implicitHeight : 0

            Label {
                id: empty
                objectName: "records-empty"
                width: parent.width
                visible: page.window.emptyText !== ""
                text: page.window.emptyText
                leftPadding: 16
                topPadding: 12
                bottomPadding: 12
                color: page.palette.placeholderText
            }
        }

        footer: Item {
            width: list.width
            height: hitsColumn.visible ? hitsColumn.implicitHeight : 0

            ColumnLayout {
                id: hitsColumn
                width: parent.width
                visible: page.window.query !== "" && hitRows.count > 0
                spacing: 0

                Label {
                    objectName: "hits-header"
                    text: page.window.hits.header
                    leftPadding: 16
                    topPadding: 12
                    bottomPadding: 4
                    font.pixelSize: 12
                    font.bold: true
                    color: page.palette.placeholderText
                }
                Repeater {
                    id: hitRows
                    model: page.window.hits
                    delegate: SearchHitDelegate {
                        Layout.fillWidth: true
                        window: page.window
                    }
                }
            }
        }
    }
}
