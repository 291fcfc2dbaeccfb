/*
 * Checks how a project's files are split into dated records and other documents, searched, titled
 * and grouped by age. The name decides most of it: a stamp at its start makes a file a record and
 * gives its date. Group titles and row dates follow the interface language, so the grouping test
 * sets it before each round of comparisons.
 */
#include "library/RecordList.h"

#include "languages/L10n.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::KbFile;

KbFile file(const char* name, const char* project = "P") {
    return {.name = name, .project = project};
}

std::vector<std::string> names(const std::vector<KbFile>& files) {
    std::vector<std::string> found;
    for (const KbFile& f : files) {
        found.push_back(f.name);
    }
    return found;
}

// Records come back by name in descending order, documents in ascending order. The stamp is judged
// by its shape, so 2025-99-99 counts as a record and even comes first. 词表.md is expected in
// neither list.
const std::vector<KbFile> kFiles = {
    file("2025-03-07 0905 Weekly.md"),
    file("notes.md"),
    file("2025-03-07 0905 Budget.md"),
    file("词表.md"),
    file("2025-03-08 1000 Other project.md", "Q"),
    file("folder/2025-03-09 1000 Linked.md"), // in a linked folder: neither
    file("/2025-03-06 1000 Top.md"),          // a leading "/" is no folder part
    file("2025-99-99 9999 Bad stamp.md"),
    file("Agenda.txt"),
    file("2025-03-05 1200 .md"),
};

TEST(RecordList, RecordsAndDocumentsOfAProject) {
    EXPECT_EQ(names(RecordList::records(kFiles, "P", "", {})),
              (std::vector<std::string>{"2025-99-99 9999 Bad stamp.md", "2025-03-07 0905 Weekly.md",
                                        "2025-03-07 0905 Budget.md", "2025-03-05 1200 .md"}));
    EXPECT_EQ(names(RecordList::documents(kFiles, "P")),
              (std::vector<std::string>{"/2025-03-06 1000 Top.md", "Agenda.txt", "notes.md"}));
    // Title first, then the snippet once it was read; a blank is a query too.
    const QHash<QString, QString> snippets{{"P/2025-03-07 0905 Budget.md", "approved on Friday"}};
    EXPECT_EQ(names(RecordList::records(kFiles, "P", "WEEK", snippets)),
              std::vector<std::string>{"2025-03-07 0905 Weekly.md"});
    EXPECT_EQ(names(RecordList::records(kFiles, "P", "friday", snippets)),
              std::vector<std::string>{"2025-03-07 0905 Budget.md"});
    // The blank is found in the title "Bad stamp" and in the snippet of Budget. The blanks in
    // Weekly's name belong to its stamp, which is not searched.
    EXPECT_EQ(
        names(RecordList::records(kFiles, "P", " ", snippets)),
        (std::vector<std::string>{"2025-99-99 9999 Bad stamp.md", "2025-03-07 0905 Budget.md"}));
}

TEST(RecordList, TitlesDatesAndKeys) {
    EXPECT_EQ(RecordList::recordTitle("2025-03-07 0905 Weekly.MD"), QStringLiteral("Weekly"));
    // A .txt left over once .md is removed goes as well; the row above shows that the case of .md
    // does not matter.
    EXPECT_EQ(RecordList::recordTitle("2025-03-07 0905 Weekly.txt.md"), QStringLiteral("Weekly"));
    EXPECT_EQ(RecordList::recordTitle("2025-03-05 1200 .md"), QStringLiteral(""));
    EXPECT_EQ(RecordList::recordTitle("notes.md"), QStringLiteral("notes"));
    EXPECT_EQ(RecordList::recordDate("2025-03-07 0905 Weekly.md"),
              QDateTime(QDate(2025, 3, 7), QTime(9, 5)));
    // The shape is right but the date impossible: the file is still a record, so callers must
    // expect records without a date.
    EXPECT_EQ(RecordList::recordDate("2025-99-99 9999 Bad stamp.md"), std::nullopt);
    EXPECT_EQ(RecordList::recordDate("notes.md"), std::nullopt);
    // Project, slash and name: the same form that keys the snippets and the pinned set in these
    // tests.
    EXPECT_EQ(RecordList::recordKey(file("a.md", "周会")), QStringLiteral("周会/a.md"));
}

TEST(RecordList, DateGroupsAndRowDates) {
    const QDateTime now(QDate(2025, 3, 31), QTime(10, 0));
    // Ages are counted in calendar days before now: the 25th is 6 back and falls under 7 days, the
    // 24th is 7 back and moves on to 30 days, 1 March is 30 back and goes under its month. A
    // future date counts as today, 30 February goes to Other, and the pinned record appears in no
    // group.
    const std::vector<KbFile> records = {
        file("2025-04-02 0900 Future.md"),     file("2025-03-31 0800 Today.md"),
        file("2025-03-30 2359 Yesterday.md"),  file("2025-03-25 0900 Six back.md"),
        file("2025-03-24 0900 Seven back.md"), file("2025-03-02 0900 Twenty-nine.md"),
        file("2025-03-01 0900 Thirty.md"),     file("2025-02-10 0900 Pinned.md"),
        file("2024-03-05 0900 Old.md"),        file("2024-02-30 0900 No date.md"),
    };
    const QSet<QString> pinned{"P/2025-02-10 0900 Pinned.md"};
    struct Expected {
        const char* title;
        std::vector<std::string> files;
    };
    const auto check = [&](const std::vector<Expected>& expected) {
        const auto groups = RecordList::dateGroups(records, pinned, now);
        // A failed ASSERT leaves only this lambda; it keeps the loop from reading past expected,
        // and the test goes on.
        ASSERT_EQ(groups.size(), expected.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].title, QString::fromUtf8(expected[i].title));
            EXPECT_EQ(names(groups[i].files), expected[i].files) << expected[i].title;
        }
    };
    L10n::setLang("en");
    check(
        {{"Today", {"2025-04-02 0900 Future.md", "2025-03-31 0800 Today.md"}},
         {"Yesterday", {"2025-03-30 2359 Yesterday.md"}},
         {"Previous 7 Days", {"2025-03-25 0900 Six back.md"}},
         {"Previous 30 Days", {"2025-03-24 0900 Seven back.md", "2025-03-02 0900 Twenty-nine.md"}},
         {"March 2025", {"2025-03-01 0900 Thirty.md"}},
         {"March 2024", {"2024-03-05 0900 Old.md"}},
         {"Other", {"2024-02-30 0900 No date.md"}}});
    EXPECT_EQ(RecordList::rowDateText(QDateTime(QDate(2025, 3, 31), QTime(8, 0)), now),
              QStringLiteral("08:00"));
    // 30 March 2025 is a Sunday, one day back; the row seven days back shows its date without
    // weekday or time.
    EXPECT_EQ(RecordList::rowDateText(QDateTime(QDate(2025, 3, 30), QTime(23, 59)), now),
              QStringLiteral("Sunday 23:59"));
    EXPECT_EQ(RecordList::rowDateText(QDateTime(QDate(2025, 3, 24), QTime(9, 0)), now),
              QStringLiteral("2025-03-24"));

    L10n::setLang("zh");
    check({{"今天", {"2025-04-02 0900 Future.md", "2025-03-31 0800 Today.md"}},
           {"昨天", {"2025-03-30 2359 Yesterday.md"}},
           {"前 7 天", {"2025-03-25 0900 Six back.md"}},
           {"前 30 天", {"2025-03-24 0900 Seven back.md", "2025-03-02 0900 Twenty-nine.md"}},
           {"2025年3月", {"2025-03-01 0900 Thirty.md"}},
           {"2024年3月", {"2024-03-05 0900 Old.md"}},
           {"其他", {"2024-02-30 0900 No date.md"}}});
    EXPECT_EQ(RecordList::rowDateText(QDateTime(QDate(2025, 3, 24), QTime(9, 0)), now),
              QStringLiteral("2025/3/24"));
}

} // namespace
} // namespace corvela
