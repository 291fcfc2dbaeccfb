pragma ComponentBehavior: Bound

import QtQuick

// The mark before a status text: "ok", "warning" or "error"; nothing for any other tone.
Image {
    id: root

    required property string tone

    visible: root.tone === "ok" || root.tone === "warning" || root.tone === "error"
    source: root.tone === "ok" ? "../icons/step-done.svg"
          : root.tone === "warning" ? "../icons/warning.svg" : "../icons/error.svg"
    sourceSize: Qt.size(14, 14)
}
