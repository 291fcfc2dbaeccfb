import QtQuick

// Reads through a missing object once `broken` is set: a type error at run time.
Item {
    id: root
    width: 100
    height: 40

    property bool broken: false
    property QtObject missing: null
    property string shown: root.broken ? root.missing.objectName : ""
}
