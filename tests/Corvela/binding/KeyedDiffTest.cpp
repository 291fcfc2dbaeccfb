/*
 * Checks the keyed diff on its own, by the number of edits it needs, and through
 * ListModel::replaceAll, by the rows and signals that result. Lists are written as strings, one
 * row per character, so "abc" to "cab" reads as a reordering. Qt's model tester is attached while
 * replaceAll runs, so inconsistent signals fail a test even where the final rows are right.
 */
#include "binding/KeyedDiff.h"
#include "binding/ListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvela {
namespace {

struct Row {
    std::string key;
    int value = 0;
    // Compares the value as well as the key, so a row can keep its key and still count as changed.
    bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const std::string& keys, int value = 0) {
    std::vector<Row> made;
    for (const char key : keys) {
        made.push_back({std::string(1, key), value});
    }
    return made;
}

class Rows : public ListModel<Row> {
public:
    using ListModel::ListModel;
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "key"}}; }

protected:
    // The value is served under DisplayRole so that a test can read a changed row back through
    // data().
    QVariant roleData(const Row& row, int role) const override {
        if (role == Qt::UserRole) {
            return QString::fromStdString(row.key);
        }
        return role == Qt::DisplayRole ? QVariant(row.value) : QVariant();
    }
};

std::string keysOf(const Rows& model) {
    std::string keys;
    for (const Row& row : model.rows()) {
        keys += row.key;
    }
    return keys;
}

TEST(KeyedDiffTest, TurnsEveryListIntoItsSuccessor) {
    const struct {
        const char* before;
        const char* after;
        // A move counts as one edit: "abc" to "cab" only moves c, and "abcd" to "adb" removes c
        // and moves one row.
        std::size_t edits; // at most
    } cases[] = {
        {"", "abc", 3},    {"abc", "", 3},    {"abc", "abc", 0},
        {"abc", "cab", 1}, {"abc", "bca", 2}, {"abcd", "adb", 2},
        {"ab", "xaby", 2}, {"abc", "cba", 2}, {"abcde", "eadcb", 4},
    };
    for (const auto& c : cases) {
        Rows model;
        model.reset(rows(c.before));
        // Attached after the reset, so it watches only replaceAll; Fatal makes a broken model rule
        // abort the run.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Only the edit count is checked here; replaceAll below starts from the same rows.
        const auto edits = keyedDiff(model.rows(), rows(c.after), &Row::key);
        EXPECT_LE(edits.size(), c.edits) << c.before << " -> " << c.after;
        model.replaceAll(rows(c.after), &Row::key);
        EXPECT_EQ(keysOf(model), c.after) << c.before;
    }
}

TEST(KeyedDiffTest, AnnouncesOnlyTheRowsThatChanged) {
    Rows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    {
        QSignalSpy first(&model, &QAbstractItemModel::rowsInserted);
        model.replaceAll(rows("abc"), &Row::key);
        ASSERT_EQ(first.count(), 1) << "the first rows come at once";
        // Argument 2 of rowsInserted is the last row, so one signal covers rows 0 to 2.
        EXPECT_EQ(first.front().at(2).toInt(), 2);
    }

    // Created after the first fill, so they start at zero; their counts then add up over the calls
    // below.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    std::vector<Row> next = rows("abc");
    // Row b keeps its key, so it must be announced as changed in place, with row 1 as both ends of
    // the range.
    next[1].value = 7;
    model.replaceAll(next, &Row::key);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.front().at(1).toModelIndex().row(), 1);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toInt(), 7);

    model.replaceAll(next, &Row::key);
    EXPECT_EQ(changed.count(), 1) << "an equal list announces nothing";

    // a and c still have value 0, so losing b is the only difference.
    model.replaceAll(rows("ac"), &Row::key);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.count(), 2);
}

} // namespace
} // namespace corvela
