/*
 * Writes Markdown records and their JSON transcripts into an "Apollo" folder on disk, has the
 * engine list them with relist(), and reads the rows back one role at a time through column().
 * Names, titles, dates and sections are there as soon as a record is listed. Snippets and
 * durations come only after loadMeta(row), which reads on workers, so checks on them poll with
 * waitUntil. The tests with broken files also read the bytes back, to show that listing and
 * loading leave them unchanged.
 */
#include "library/screens/RecordListModel.h"

#include "LibraryHome.h"
#include "WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

// GoogleTest finds this by argument-dependent lookup when it prints a QString in a failed check,
// so it has to stand in the global namespace, where QString lives.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using test::column;
using Role = RecordListModel::Role;

// The model's fixed "now". It decides the sections: the 9th is Yesterday, the 5th falls in
// Previous 7 Days, and the 1st, nine days back, in Previous 30 Days.
const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0));

class RecordListModelTest : public test::LibraryHome {
protected:
    void SetUp() override {
        LibraryHome::SetUp();
        folder = project("Apollo");
    }
    // Hides the base's three-argument write(), which is why the call inside has to be qualified.
    void write(const QString& relative, const QByteArray& bytes) {
        LibraryHome::write("Apollo", relative, bytes);
    }

    // A record with its JSON: `minutes` long, its notes' first bullet `snippet`.
    void record(const QString& name, int minutes, const QByteArray& snippet) {
        write(name, "# T\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n- " + snippet + "\n");
        // Drops ".md", so "2025-03-10 0900 Standup.md" gets "transcripts/2025-03-10 0900 Standup
        // 转写.json".
        const QString stem = name.chopped(3);
        write("transcripts/" + stem + " 转写.md", "# T · 转写 / Transcript\n");
        // The end is the start plus minutes * 60 seconds: 15 gives 01:05 to 01:20 UTC. The start
        // is the same for every record whatever its file name says, so a row's date and section
        // can't have come from here.
        write("transcripts/" + stem + " 转写.json",
              "{\"title\":\"T\",\"project\":\"Apollo\",\"start\":\"2025-03-07T01:05:00Z\",\"end\":"
              "\"" +
                  QDateTime(QDate(2025, 3, 7), QTime(1, 5), QTimeZone::UTC)
                      .addSecs(minutes * 60)
                      .toString(Qt::ISODate)
                      .toUtf8() +
                  "\",\"lines\":[]}");
    }

    // Ends in a separator, as the tests append file names to it directly.
    QString folder;
    // Built before SetUp() runs, so it starts without a project and each test calls setProject()
    // first. The engine belongs to the base class and therefore outlives the model.
    RecordListModel model{engine.knowledge(), engine.projects(), engine.recordEdits(),
                          [] { return kNow; }};
    // Checks the model's indexes and signals at every change and aborts the run on a violation.
    // Declared after the model so that it is destroyed first.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RecordListModelTest, RecordsStandPinnedFirstThenUnderTheirDates) {
    model.setProject("Apollo");
    EXPECT_EQ(model.rowCount(), 0);
    record("2025-03-10 0900 Standup.md", 15, "Ship on Friday");
    record("2025-03-09 1000 Review.md", 1, "Budget approved");
    record("2025-03-01 0900 Kickoff.md", 30, "Scope agreed");
    // Has no date and time in its name, so it is not listed as a record.
    write("notes.md", "# a document\n");
    // Nothing follows the date and time, so the title falls back to "Meeting"; the heading inside
    // the file is not used.
    write("2025-03-05 1200 .md", "# no title\n");
    relist();

    EXPECT_EQ(column(model, Role::FileNameRole),
              (QStringList{"2025-03-10 0900 Standup.md", "2025-03-09 1000 Review.md",
                           "2025-03-05 1200 .md", "2025-03-01 0900 Kickoff.md"}));
    EXPECT_EQ(column(model, Role::SectionRole),
              (QStringList{"Today", "Yesterday", "Previous 7 Days", "Previous 30 Days"}));
    EXPECT_EQ(column(model, Role::TitleRole),
              (QStringList{"Standup", "Review", "Meeting", "Kickoff"}));
    EXPECT_EQ(column(model, Role::ObjectNameRole).front(), "record-2025-03-10 0900 Standup.md");
    // From the "0900" in the file name, not from the JSON's 01:05 UTC start.
    EXPECT_EQ(column(model, Role::DateTextRole).front(), "09:00");

    // Pinning moves the row to the top; the others stay the rows they were.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    engine.setPinned("Apollo", "2025-03-01 0900 Kickoff.md", true);
    EXPECT_EQ(column(model, Role::FileNameRole).front(), "2025-03-01 0900 Kickoff.md");
    EXPECT_EQ(column(model, Role::SectionRole).front(), "Pinned");
    // One insertion and one removal without a reset: only the pinned row is taken out and put
    // back, so a view keeps its state for the other three.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);

    // Matching ignores case and finds parts of words: "VIEW" is inside "Review" and in no other
    // record here.
    model.setQuery("VIEW");
    EXPECT_EQ(column(model, Role::FileNameRole), QStringList{"2025-03-09 1000 Review.md"});
    model.setQuery("");
    EXPECT_EQ(model.rowCount(), 4);
}

TEST_F(RecordListModelTest, DurationAndSnippetComeOnceARowAsks) {
    model.setProject("Apollo");
    record("2025-03-10 0900 Standup.md", 15, "Ship on Friday");
    record("2025-03-09 1000 Review.md", 0, "Budget approved");
    relist();
    ASSERT_EQ(model.rowCount(), 2);
    // Nothing has asked for the rows' details yet, so even the fifteen-minute record shows no
    // duration.
    EXPECT_EQ(column(model, Role::MinutesTextRole), (QStringList{"", ""}));

    model.loadMeta(0);
    model.loadMeta(1);
    // Only the snippets are waited for; the durations are checked straight after, so they must
    // have arrived by the time the snippets show.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return column(model, Role::SnippetRole) == QStringList{"Ship on Friday", "Budget approved"};
    }));
    EXPECT_EQ(column(model, Role::MinutesTextRole),
              (QStringList{"15 min", ""})); // under a minute: none

    // The snippet narrows the list too.
    model.setQuery("friday");
    // "Friday" stands only in the Standup notes, not in a file name, so the query can match only
    // because the snippet has been loaded.
    EXPECT_EQ(column(model, Role::FileNameRole), QStringList{"2025-03-10 0900 Standup.md"});
}

TEST_F(RecordListModelTest, DamagedRecordsAreListedAndLeftAsTheyAre) {
    model.setProject("Apollo");
    // Cut off inside its notes, without its header lines, a heading left open.
    const QByteArray damaged = "## 笔记 / Notes\n\n- **half bold broken\n## ";
    write("2025-03-10 0900 Damaged.md", damaged);
    write("transcripts/2025-03-10 0900 Damaged 转写.json", "{ not json");
    write("2025-03-09 0900 No transcript.md", "# T\n");
    // A full-width colon and a backslash are ordinary characters in a Linux file name; the name
    // must come back whole, not be split at the backslash like a path.
    write("2025-03-08 0900 a：b \\ c.md", "# odd name\n");
    relist();
    ASSERT_EQ(column(model, Role::FileNameRole),
              (QStringList{"2025-03-10 0900 Damaged.md", "2025-03-09 0900 No transcript.md",
                           "2025-03-08 0900 a：b \\ c.md"}));
    for (int row = 0; row < model.rowCount(); ++row) {
        model.loadMeta(row);
    }
    // Read as far as it reads: the notes' bullet, no duration from the broken JSON.
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return column(model, Role::SnippetRole).front() == "half bold broken"; }));
    EXPECT_EQ(column(model, Role::MinutesTextRole).front(), "");
    QFile file(folder + "2025-03-10 0900 Damaged.md");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so closing the open bold or completing the last heading would fail
    // here.
    EXPECT_EQ(file.readAll(), damaged);
    QFile json(folder + "transcripts/2025-03-10 0900 Damaged 转写.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(json.readAll(), "{ not json");
}

TEST_F(RecordListModelTest, UnreadableRecordsAreListedByTheirNamesAndTheOthersStay) {
    model.setProject("Apollo");
    record("2025-03-10 0900 Standup.md", 15, "Ship on Friday");
    // Ordered newest first, as the model lists them, so the expected lists can be built by walking
    // the cases. In the Cut case, chopping two bytes off the three-byte 准 leaves its lead byte
    // alone, which decodes to a single U+FFFD.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* title;
        const char* snippet;
    } cases[] = {
        {"2025-03-09 0900 Empty.md", "", "Empty", ""},
        // Latin-1 bytes: read with replacement characters, as far as they go.
        {"2025-03-08 0900 Latin.md", "## 笔记 / Notes\n\n- caf\xe9 cr\xe8me\n", "Latin",
         "caf\uFFFD cr\uFFFDme"},
        // Cut off inside the last character of its bullet.
        {"2025-03-07 0900 Cut.md", QByteArray("## 笔记 / Notes\n\n- 预算批准").chopped(2), "Cut",
         "预算批\uFFFD"},
        // A record JSON where its Markdown should be.
        {"2025-03-06 0900 Json.md", "{\"title\":\"T\",\"lines\":[]}", "Json", ""},
    };
    for (const auto& c : cases) {
        write(QString::fromUtf8(c.name), c.bytes);
    }
    relist();
    // Standup is the newest and the only sound record, so it heads each expected list.
    QStringList names{"2025-03-10 0900 Standup.md"};
    QStringList titles{"Standup"};
    QStringList snippets{"Ship on Friday"};
    for (const auto& c : cases) {
        names << QString::fromUtf8(c.name);
        titles << QString::fromUtf8(c.title);
        snippets << QString::fromUtf8(c.snippet);
    }
    ASSERT_EQ(column(model, Role::FileNameRole), names);
    EXPECT_EQ(column(model, Role::TitleRole), titles);
    for (int row = 0; row < model.rowCount(); ++row) {
        model.loadMeta(row);
    }
    // Each row is read on a worker of its own, in any order.
    EXPECT_TRUE(pelnor::test::waitUntil([&] {
        return column(model, Role::SnippetRole) == snippets;
    })) << column(model, Role::SnippetRole).join(u'|').toStdString();
    // Standup's details load normally although its neighbours can't be read in full.
    EXPECT_EQ(column(model, Role::MinutesTextRole).front(), "15 min");
    for (const auto& c : cases) {
        QFile file(folder + QString::fromUtf8(c.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes) << c.name << ": never rewritten by being listed";
    }
}

// Every damaged record JSON is shown as damaged on its row, named in the log once however
// often it is read, and never rewritten; its sound neighbour is not.
TEST_F(RecordListModelTest, DamagedRecordFilesAreShownNamedOnceAndLeftAsTheyAre) {
    model.setProject("Apollo");
    record("2025-03-10 0900 Standup.md", 15, "Ship on Friday");
    // The explicit length of 8 keeps the zero byte in the Random case, which would otherwise end
    // the literal after its first byte.
    const struct {
        const char* stem;
        QByteArray json;
    } cases[] = {
        {"2025-03-09 0900 Truncated",
         "{\"title\":\"T\",\"project\":\"Apollo\",\"start\":\"2025-03"},
        {"2025-03-08 0900 Random", QByteArray("\x8f\x00\x13\xfe{\xc3(\x7f", 8)},
        {"2025-03-07 0900 Empty", ""},
    };
    for (const auto& c : cases) {
        const QString stem = QString::fromUtf8(c.stem);
        // The Markdown is sound, so a damaged JSON must not cost the row its snippet.
        write(stem + ".md", "# T\n\n## 笔记 / Notes\n\n- Kept\n");
        write("transcripts/" + stem + " 转写.json", c.json);
    }
    relist();
    // Checked before the loops because all_of holds for an empty list, and the wait below would
    // then pass without a row having been read.
    ASSERT_EQ(model.rowCount(), 4);
    // Loading and relisting twice gives a damaged file a second chance to be logged, which the
    // counts at the end rule out.
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < model.rowCount(); ++row) {
            model.loadMeta(row);
        }
        ASSERT_TRUE(pelnor::test::waitUntil([&] {
            const QStringList snippets = column(model, Role::SnippetRole);
            return std::ranges::all_of(snippets, [](const QString& s) { return !s.isEmpty(); });
        }));
        relist();
    }
    QStringList damaged;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row, 0);
        if (model.data(at, Role::DamagedRole).toBool()) {
            damaged << model.data(at, Role::FileNameRole).toString();
        }
    }
    QStringList expected;
    for (const auto& c : cases) {
        expected << QString::fromUtf8(c.stem) + ".md";
    }
    // Also shows that Standup is not flagged, as both lists hold just the three damaged names in
    // row order.
    EXPECT_EQ(damaged, expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const QString json = folder + "transcripts/" + QString::fromUtf8(c.stem) + " 转写.json";
        EXPECT_EQ(home.logLines("[kb] record file damaged, left as it is: " + json).size(), 1);
        QFile file(json);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.json);
    }
    // Counts the message without a path: three in total means that no line names Standup's JSON
    // either.
    EXPECT_EQ(home.logLines("[kb] record file damaged").size(), 3);
}

} // namespace
} // namespace corvela
