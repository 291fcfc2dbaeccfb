pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Speakers

// The known names offered under a name field: small buttons in a wrapping row, spacing 6,
// the highlighted one prominent. A click hands the offer's name (never its label) to the
// row's owner. The field moves the highlight with its arrow keys through row.step():
//     Keys.onDownPressed: (event) => event.accepted = row.step(1, preeditText.length > 0)
//     Keys.onUpPressed: (event) => event.accepted = row.step(-1, preeditText.length > 0)
Flow {
    id: offers

    required property NameOfferRow row

    spacing: 6

    Repeater {
        model: offers.row.offers

        delegate: Button {
            required property var modelData
            required property int index

            objectName: offers.row.identifier
            text: modelData.title
            highlighted: index === offers.row.chosen
            font.pixelSize: 11
            topPadding: 3
            bottomPadding: 3
            leftPadding: 8
            rightPadding: 8
            Accessible.name: modelData.title
            Accessible.selected: highlighted
            onClicked: offers.row.take(index)
        }
    }
}
