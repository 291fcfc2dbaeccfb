pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.impl
import Pelnor.Languages

// A language's flag, round in a `size` square with a thin circle outline; a globe for
// automatic detection; nothing for a language without a flag. Assistive technology skips it:
// the language's name is always written beside it.
Item {
    id: root

    required property string code
    property real size: 17
    readonly property string flagSource: LanguageLook.flagSource(code)

    function loadFlag() {
        if (root.flagSource !== "") {
            flag.loadImage(root.flagSource);
        }
        flag.requestPaint();
    }
    onFlagSourceChanged: root.loadFlag()

    implicitWidth: size
    implicitHeight: size
    visible: flagSource !== "" || LanguageLook.isAutomatic(code)
    Accessible.ignored: true

    // Drawn through a round clip on the CPU, so that it shows on every scene graph backend.
    Canvas {
        id: flag
        objectName: "flag-image"
        anchors.fill: parent
        visible: root.flagSource !== ""
        onPaint: {
            const context = flag.getContext("2d");
            context.reset();
            if (!flag.isImageLoaded(root.flagSource)) {
                return;
            }
            context.save();
            context.beginPath();
            context.arc(flag.width / 2, flag.height / 2, flag.width / 2, 0, 2 * Math.PI);
            context.clip();
            context.drawImage(root.flagSource, 0, 0, flag.width, flag.height);
            context.restore();
        }
        onImageLoaded: flag.requestPaint()
        onWidthChanged: flag.requestPaint()
        Component.onCompleted: root.loadFlag()
    }
    Rectangle {
        anchors.fill: parent
        visible: root.flagSource !== ""
        radius: width / 2
        color: "transparent"
        // A 1 px ring in the scheme's Mid role: a white field would run into a light page.
        border.width: 1
        border.color: root.palette.mid
    }
    IconImage {
        objectName: "flag-globe"
        anchors.centerIn: parent
        visible: root.flagSource === "" && LanguageLook.isAutomatic(root.code)
        source: "../icons/globe.svg"
        color: root.palette.placeholderText
        sourceSize: Qt.size(root.size * 0.9, root.size * 0.9)
    }
}
