/*
 * Checks what is derived from a deleted item: the days it has left, the name and kind shown for
 * it, and its identity in a set. These depend on the item's own fields and, for the days, on the
 * moment passed in, so no files are needed.
 */
#include "records/TrashedItem.h"

#include "RecordsTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(TrashedItem, DaysLeftRoundUpAndNeverReachZero) {
    test::ensureApp();
    const QDateTime deleted(QDate(2025, 3, 1), QTime(10, 0));
    const TrashedItem item{.id = QStringLiteral("1740794400-AB"),
                           .deletedAt = deleted,
                           .project = QStringLiteral("Alpha"),
                           .name = QStringLiteral("x.md")};
    // The span is 30 days, and a day that has begun counts in full. One day and a minute after
    // deletion 28.999 days remain, shown as 29; a minute short of one day leaves just over 29,
    // shown as 30.
    struct Case {
        QDateTime now;
        int days;
    } cases[] = {
        {deleted, 30},
        {deleted.addSecs(86'400), 29},
        {deleted.addSecs(86'400 + 60), 29},
        {deleted.addSecs(86'400 - 60), 30},
        {deleted.addSecs(29 * 86'400 + 1), 1},
        {deleted.addSecs(31 * 86'400), 1}, // past its time but not yet purged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(item.daysLeft(c.now), c.days) << c.now.toString().toStdString();
    }
}

TEST(TrashedItem, DisplayNameAndKind) {
    struct Case {
        const char* name;
        const char* shown;
        TrashedItem::Kind kind;
    } cases[] = {
        {"2025-03-14 0930 Weekly sync.md", "Weekly sync", TrashedItem::Kind::record},
        {"notes/Plan.TXT", "notes/Plan", TrashedItem::Kind::document},
        {"draft.md.txt", "draft.md", TrashedItem::Kind::document},
        {"2025-03-14 0930Weekly.md", "2025-03-14 0930Weekly", TrashedItem::Kind::document},
        {"report.pdf", "report.pdf", TrashedItem::Kind::document},
    };
    // Only the last .md or .txt is dropped, in either case, and a folder in the name stays. The
    // date and time prefix goes only when a blank follows it, which also decides between record
    // and document.
    for (const auto& c : cases) {
        TrashedItem item{.name = QString::fromUtf8(c.name)};
        EXPECT_EQ(item.displayName(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(item.kind(), c.kind) << c.name;
    }
}

TEST(TrashedItem, FilesOfOneEntryAreTwoItems) {
    const QDateTime deleted(QDate(2025, 3, 1), QTime(10, 0));
    TrashedItem record{QStringLiteral("1-AB"), deleted, QStringLiteral("P"),
                       QStringLiteral("a.md")};
    TrashedItem other = record;
    other.name = QStringLiteral("b.md");
    EXPECT_NE(record, other);
    // Items that share an id differ by name, while the repeated record collapses. The set relies
    // on equal items having equal hashes, so a member added to one must suit the other.
    EXPECT_EQ(QSet<TrashedItem>({record, other, record}).size(), 2);
}

} // namespace
} // namespace corvela
