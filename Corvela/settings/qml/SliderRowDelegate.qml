pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Controls
import Pelnor.Settings

// One slider of the captions section: its label, the slider over the stored value, and the
// value as text.
RowLayout {
    id: row

    required property CaptionsSection section
    required property string key
    required property string label
    required property real from
    required property real to
    required property real step
    required property real value
    required property string valueText
    required property int valueWidth

    objectName: "settings-slider-row-" + key
    spacing: 10

    Label {
        text: row.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        Layout.preferredWidth: 150
    }
    FramedSlider {
        objectName: "settings-" + row.key
        from: row.from
        to: row.to
        stepSize: row.step
        snapMode: Slider.SnapAlways
        value: row.value
        Accessible.name: row.label
        Layout.fillWidth: true
        onMoved: row.section.setValue(row.key, value)
    }
    Label {
        objectName: "settings-" + row.key + "-value"
        text: row.valueText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        font.features: { "tnum": 1 }
        Layout.preferredWidth: row.valueWidth
    }
}
