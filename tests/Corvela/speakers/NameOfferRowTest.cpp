/*
 * Drives one row of name offers through its list, its keyboard highlight and its clicks, and shows
 * that the highlight and the taken name are independent of each other.
 */
#include "speakers/screens/NameOfferRow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(NameOfferRowTest, OffersHighlightAndClicks) {
    NameOfferRow row;
    QSignalSpy taken(&row, &NameOfferRow::taken);
    QSignalSpy chosen(&row, &NameOfferRow::chosenChanged);
    row.setOffers({{QStringLiteral("S2 · Anna? 0.81"), QStringLiteral("Anna")},
                   {std::nullopt, QStringLiteral("Bo")}});
    const auto list = row.offerList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value("title"), "S2 · Anna? 0.81");
    EXPECT_EQ(list[0].toMap().value("name"), "Anna");
    EXPECT_EQ(list[1].toMap().value("title"), "Bo");

    EXPECT_EQ(row.chosenIndex(), -1);
    EXPECT_FALSE(row.step(-1, false));
    EXPECT_TRUE(row.step(1, false));
    EXPECT_TRUE(row.step(1, false));
    // The highlight went from none to 0 to 1 and now stays on the last offer. The key still counts
    // as handled, but nothing changes, hence two change signals for three steps.
    EXPECT_TRUE(row.step(1, false));
    EXPECT_EQ(row.chosenIndex(), 1);
    EXPECT_FALSE(row.step(-1, true)); // an input method is composing
    EXPECT_EQ(chosen.count(), 2);

    row.take(0);
    // An index past the end is ignored, so only the first call emits.
    row.take(7);
    ASSERT_EQ(taken.count(), 1);
    EXPECT_EQ(taken.front().front().toString(), "Anna");
    EXPECT_EQ(row.chosenIndex(), 1); // a click leaves the highlight
}

} // namespace
} // namespace corvela
