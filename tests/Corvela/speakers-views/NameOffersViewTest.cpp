/*
 * Shows a NameOfferRow in its QML view and checks both directions between them. Offers and the
 * chosen index set on the row appear as buttons, and a click on a button comes back as the row's
 * taken signal.
 */
#include "speakers/screens/NameOfferRow.h"

#include "Screen.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::Screen;

TEST(NameOffersViewTest, ShowsTheOffersAndHandsBackTheClickedName) {
    // Declared before the screen, which is given a raw pointer to it, so that the row is destroyed
    // after the view.
    NameOfferRow row;
    row.setIdentifier(QStringLiteral("speaker-name-offer"));
    // Each offer pairs an optional button text with the name it stands for. Without a text the
    // button shows the name itself.
    row.setOffers({{QStringLiteral("Anna (voice 0.81)"), QStringLiteral("Anna")},
                   {std::nullopt, QStringLiteral("Bo")},
                   {std::nullopt, QStringLiteral("Cy")}});
    row.setChosenIndex(2);

    Screen screen(QStringLiteral("Pelnor.Speakers"), QStringLiteral("NameOffers"),
                  {{QStringLiteral("row"), QVariant::fromValue(&row)}}, QSize(400, 40));
    ASSERT_TRUE(screen.ready());
    EXPECT_EQ(screen.root()->property("spacing").toReal(), 6);

    auto buttons = screen.findAll(QStringLiteral("speaker-name-offer"));
    ASSERT_EQ(buttons.size(), 3);
    // Sorted from left to right, so the indices below match the order of the offers whatever order
    // the search returns.
    std::ranges::sort(buttons, {}, &QQuickItem::x);
    EXPECT_EQ(buttons[0]->property("text").toString(), "Anna (voice 0.81)");
    EXPECT_EQ(Screen::accessibleName(buttons[0]), "Anna (voice 0.81)");
    EXPECT_EQ(buttons[1]->property("text").toString(), "Bo");
    EXPECT_FALSE(buttons[0]->property("highlighted").toBool());
    EXPECT_TRUE(buttons[2]->property("highlighted").toBool());

    QSignalSpy taken(&row, &NameOfferRow::taken);
    ASSERT_TRUE(screen.click(buttons[0]));
    ASSERT_EQ(taken.count(), 1);
    // The signal carries the bare name, not the button's text with its voice score.
    EXPECT_EQ(taken.front().front().toString(), "Anna");

    // Moves from index 2 to 1, so the click on button 0 above has not changed the chosen index.
    row.step(-1, false);
    screen.settle();
    EXPECT_TRUE(buttons[1]->property("highlighted").toBool());
    EXPECT_FALSE(buttons[2]->property("highlighted").toBool());
    screen.grab(QStringLiteral("speakers"), QStringLiteral("name-offers"));
}

} // namespace
} // namespace corvela
