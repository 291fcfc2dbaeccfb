/*
 * Checks the list of lines kept for a second translation try: an id is accepted once, and the
 * waiting list holds at most 200 items, dropping the oldest first.
 */
#include "languages/MissedTranslations.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(MissedTranslations, KeepsEachLineOnceAndAtMostTheLimit) {
    MissedTranslations missed;
    EXPECT_TRUE(missed.add(1, QStringLiteral("one"), {QStringLiteral("before")}));
    // Duplicates are judged by id, not text: the second text differs, yet it is refused and the
    // first stays.
    EXPECT_FALSE(missed.add(1, QStringLiteral("again"), {}));
    ASSERT_EQ(missed.waiting.size(), 1);
    EXPECT_EQ(missed.waiting[0],
              (MissedTranslations::Item{1, QStringLiteral("one"), {QStringLiteral("before")}}));

    // These 200 ids join id 1, which makes 201 items, so the last add pushes out id 1 and leaves 2
    // to 201.
    for (qint64 id = 2; id <= 201; ++id) {
        EXPECT_TRUE(missed.add(id, QString::number(id), {}));
    }
    ASSERT_EQ(missed.waiting.size(), 200);
    EXPECT_EQ(missed.waiting.front().id, 2);
    EXPECT_EQ(missed.waiting.back().id, 201);
    // Trimmed away and taken off for a second try: seen all the same.
    EXPECT_FALSE(missed.add(1, QStringLiteral("one"), {}));
    const auto last = missed.waiting.takeLast();
    EXPECT_FALSE(missed.add(last.id, last.text, {}));

    MissedTranslations next;
    EXPECT_TRUE(next.add(1, QStringLiteral("one"), {}));
}

} // namespace
} // namespace corvela
