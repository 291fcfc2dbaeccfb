pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Reader

// The tabs above the reader's page once a document was opened from a source: the transcript's
// first, which stays, then one closable tab per document in the order they were opened.
Pane {
    id: root

    required property RecordReaderModel reader
    readonly property string lang: root.reader.engine ? root.reader.engine.uiLang : ""

    padding: 6
    leftPadding: 10
    rightPadding: 10

    Flickable {
        anchors.fill: parent
        implicitHeight: tabs.implicitHeight
        contentWidth: tabs.implicitWidth
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: tabs
            spacing: 4

            ReaderTab {
                objectName: "reader-tab-record"
                title: root.reader.text("转写 / Transcript", root.lang)
                selected: root.reader.tab < 0
                closable: false
                closeName: ""
                onPicked: root.reader.tab = -1
            }
            Repeater {
                model: root.reader.documentTitles
                delegate: ReaderTab {
                    required property int index
                    required property string modelData
                    objectName: "reader-tab-" + index
                    title: modelData
                    selected: root.reader.tab === index
                    closable: true
                    closeName: root.reader.text("关闭页签 / Close tab", root.lang)
                    onPicked: root.reader.tab = index
                    onClosed: root.reader.closeTab(index)
                }
            }
        }
    }
}
