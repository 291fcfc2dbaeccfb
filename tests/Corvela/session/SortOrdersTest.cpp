/*
 * Checks the orders in which lists are shown, newest first, for dated keys, file names and
 * transcript records. Each test sorts in place and compares the resulting names with a written-out
 * list. The three differ in how they settle ties: by ascending key, by descending name, and by the
 * order the records came in.
 */
#include "session/SortOrders.h"

#include "records/TranscriptRecord.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Time = SortOrders::Time;

// Noon in UTC, as sys_days counts from midnight UTC.
const Time kNoon = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + 12h;

TEST(SortOrdersTest, DatedKeysComeNewestFirstAndEqualDatesByKey) {
    struct Row {
        const char* what;
        std::vector<SortOrders::DatedKey> keys;
        QStringList expected;
    };
    // "date before key" has Zoe first although she is last by name, because she is one second
    // newer. Capitals sort before small letters, so "Ann" precedes "ann".
    const std::vector<Row> rows{
        {"newer first", {{"Ann", kNoon - 1h}, {"Bob", kNoon}}, {"Bob", "Ann"}},
        {"equal dates by key",
         {{"Zoe", kNoon}, {"Ann", kNoon}, {"Bob", kNoon}},
         {"Ann", "Bob", "Zoe"}},
        {"date before key",
         {{"Ann", kNoon - 1s}, {"Zoe", kNoon}, {"Bob", kNoon - 1s}},
         {"Zoe", "Ann", "Bob"}},
        {"upper case before lower case", {{"ann", kNoon}, {"Ann", kNoon}}, {"Ann", "ann"}},
        {"a key without a date last", {{"Ann", Time{}}, {"Bob", kNoon}}, {"Bob", "Ann"}},
        {"nothing", {}, {}},
    };
    // Copied on purpose: the rows are const and the sort changes its argument.
    for (Row row : rows) {
        SortOrders::newestFirst(row.keys);
        QStringList keys;
        for (const auto& [key, date] : row.keys) {
            keys << key;
        }
        EXPECT_EQ(keys, row.expected) << row.what;
    }
}

TEST(SortOrdersTest, FilesByNameComeNewestFirst) {
    // Both kinds of list the same way, names beyond ASCII included.
    const QStringList names{"2025-03-07 0900 Standup.md", "2025-03-07 1430 Review.md",
                            "2024-12-31 2359 Année.md", "2025-03-07 1430 Budget.md",
                            "2025-03-07 0900 Standup.pdf"};
    // Names run backwards as a whole, not just by date: at 1430 Review precedes Budget, and .pdf
    // precedes .md.
    const QStringList expected{"2025-03-07 1430 Review.md", "2025-03-07 1430 Budget.md",
                               "2025-03-07 0900 Standup.pdf", "2025-03-07 0900 Standup.md",
                               "2024-12-31 2359 Année.md"};
    QStringList sorted = names;
    SortOrders::newestNameFirst(sorted);
    EXPECT_EQ(sorted, expected);

    std::vector<pelnor::KbFile> files;
    for (const QString& name : names) {
        files.push_back({.name = name.toStdString(), .project = "Acme"});
    }
    SortOrders::newestNameFirst(files);
    QStringList fileNames;
    for (const pelnor::KbFile& file : files) {
        fileNames << QString::fromStdString(file.name);
    }
    EXPECT_EQ(fileNames, expected);
}

TranscriptRecord record(const QString& title, const QDateTime& start) {
    TranscriptRecord made;
    made.title = title;
    made.start = start;
    return made;
}

TEST(SortOrdersTest, RecordsComeNewestFirstTiesKeepTheirOrderAndNoStartGoesLast) {
    const QDateTime monday(QDate(2025, 3, 3), QTime(9, 0), QTimeZone::UTC);
    // The undated record is put in first, so it can't end up last by keeping its place.
    std::vector<TranscriptRecord> records{
        record("no start", QDateTime()),
        record("Monday", monday),
        record("Friday", monday.addDays(4)),
        record("Monday too", monday),
        record("Monday, later", monday.addSecs(60)),
    };
    SortOrders::newestFirst(records);
    QStringList titles;
    for (const TranscriptRecord& each : records) {
        titles << each.title;
    }
    // "Monday" and "Monday too" start at the same moment and stay as they came in, so the sort
    // must be stable.
    EXPECT_EQ(titles, (QStringList{"Friday", "Monday, later", "Monday", "Monday too", "no start"}));
}

} // namespace
} // namespace corvela
