import QtQuick
import QtQuick.Controls

// The font fixture in a Qt Quick Controls window, whose controls inherit the window's font.
ApplicationWindow {
    width: 320
    height: 240

    FontFixture {}
}
