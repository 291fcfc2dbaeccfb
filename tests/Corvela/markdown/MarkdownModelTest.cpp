#include "markdown/screens/MarkdownModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace Qt::StringLiterals;

QStringList htmlOf(const MarkdownModel& model) {
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        rows << model.data(model.index(i), MarkdownModel::HtmlRole).toString();
    }
    return rows;
}

// Live notes grow and change in place every few seconds; the rows that still show the same
// block are kept.
TEST(MarkdownModelTest, AChangedTextKeepsTheRowsThatDidNotChange) {
    MarkdownModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setMarkdown(u"# Notes\n\n- one\n\nfirst"_s);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(inserted.count(), 1);

    // Appended at the end: one insert of one row.
    model.setMarkdown(u"# Notes\n\n- one\n\nfirst\n\nsecond"_s);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.last().at(1).toInt(), 3);
    EXPECT_EQ(inserted.last().at(2).toInt(), 3);
    EXPECT_EQ(changed.count(), 0);

    // Changed in the middle: one row changed, nothing inserted or removed.
    model.setMarkdown(u"# Notes\n\n- one\n- two\n\nfirst\n\nsecond"_s);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 1);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 0);

    // A block gone from the middle: one row removed.
    model.setMarkdown(u"# Notes\n\n- one\n- two\n\nsecond"_s);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.last().at(1).toInt(), 2);
    EXPECT_EQ(htmlOf(model),
              (QStringList{u"<h1 style=\"font-size:x-large\">Notes</h1>"_s,
                           u"<ul><li>one</li><li>two</li></ul>"_s, u"<p>second</p>"_s}));

    model.setMarkdown(QString());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(reset.count(), 0);
}

TEST(MarkdownModelTest, AThemeChangeRewritesTheRowsWithTheNewColours) {
    MarkdownModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy theme(&model, &MarkdownModel::themeChanged);
    model.setMarkdown(u"text\n\n```\ncode\n```"_s);
    model.setCodeBackground(QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(theme.count(), 1);
    EXPECT_TRUE(htmlOf(model).at(1).contains(u"#202020"_s));
    EXPECT_EQ(htmlOf(model).at(0), u"<p>text</p>"_s);
    model.setCodeBackground(QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(theme.count(), 1);
}

} // namespace
} // namespace corvela
