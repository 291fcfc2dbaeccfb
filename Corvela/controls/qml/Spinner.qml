pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The busy mark every screen uses: a three-quarter ring across the whole of its box in the
// window's text colour, turning, over a faint full ring. Fusion's mark keeps 6 px of padding,
// fades its ring out towards its tail and fades in over a quarter second, which leaves a pale
// speck in the small boxes screens give it, nearly lost on the light window.
BusyIndicator {
    id: root

    padding: 1

    contentItem: Canvas {
        id: ring

        readonly property color mark: root.palette.windowText

        implicitWidth: 28
        implicitHeight: 28
        visible: root.running
        onMarkChanged: ring.requestPaint()
        onWidthChanged: ring.requestPaint()
        onHeightChanged: ring.requestPaint()
        onPaint: {
            const context = ring.getContext("2d");
            context.reset();
            const line = Math.max(2, Math.min(ring.width, ring.height) / 9);
            const radius = (Math.min(ring.width, ring.height) - line) / 2;
            context.lineWidth = line;
            context.lineCap = "round";
            context.strokeStyle = Qt.alpha(ring.mark, 0.2);
            context.beginPath();
            context.arc(ring.width / 2, ring.height / 2, radius, 0, 2 * Math.PI);
            context.stroke();
            context.strokeStyle = ring.mark;
            context.beginPath();
            context.arc(ring.width / 2, ring.height / 2, radius, 0, 1.5 * Math.PI);
            context.stroke();
        }

        RotationAnimator on rotation {
            running: root.running && ring.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
