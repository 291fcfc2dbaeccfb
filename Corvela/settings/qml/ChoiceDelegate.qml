pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// One option in a settings picker's list.
ItemDelegate {
    id: choice

    required property ComboBox picker
    required property int index
    required property string value
    required property string title

    width: choice.picker.width
    text: choice.title
    highlighted: choice.picker.highlightedIndex === choice.index
    Accessible.name: choice.title
}
