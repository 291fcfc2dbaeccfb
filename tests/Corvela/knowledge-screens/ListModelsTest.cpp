/*
 * Feeds each list model of the knowledge screens rows through show() and reads them back by role,
 * with no view in between. Each model runs under a QAbstractItemModelTester in Fatal mode, so an
 * inconsistent insert, removal or change notice aborts the run instead of passing unseen. A later
 * show() with an altered list stands for a refresh, which shows how the rows already there are
 * updated. The expected texts are in the language held by L10n, shared by both tests, so each test
 * sets it before anything else.
 */
#include "knowledge/screens/FolderRowsModel.h"
#include "knowledge/screens/KbFileListModel.h"
#include "knowledge/screens/KbHitsModel.h"
#include "knowledge/screens/KbProjectChipsModel.h"
#include "knowledge/screens/VocabularyEntriesModel.h"

#include "languages/L10n.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup when an assertion on a QString fails, so it
// has to stay in the global namespace, where QString lives.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

QString cell(const QAbstractItemModel& model, int row, int role) {
    return model.data(model.index(row, 0), role).toString();
}

// The two counts are both std::uint32_t, so swapping them compiles: the total comes first, then
// how many are embedded.
pelnor::KbFile kbFile(const char* name, std::uint32_t chunks, std::uint32_t embedded) {
    return {name, "Apollo", 2048, chunks, embedded};
}

TEST(KnowledgeListModels, FileRowsChangeInPlaceAndTellTheirKindAndInformation) {
    L10n::setLang("en");
    KbFileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.show({{kbFile("notes.md", 4, 4)}, {kbFile("词表.md", 1, 0)}, {kbFile("a.txt", 10, 4)}});
    ASSERT_EQ(model.count(), 3);
    EXPECT_TRUE(model.data(model.index(0), KbFileListModel::RichRole).toBool());
    EXPECT_FALSE(model.data(model.index(2), KbFileListModel::RichRole).toBool());
    EXPECT_TRUE(model.data(model.index(1), KbFileListModel::VocabularyRole).toBool());
    // Only the end of the text is compared, so whatever precedes the counts can change freely.
    // kbFile("a.txt", 10, 4) gives "10 chunks" and "4/10 embedded".
    EXPECT_TRUE(cell(model, 2, KbFileListModel::InfoRole).endsWith(" · 10 chunks · 4/10 embedded"));
    EXPECT_EQ(cell(model, 0, KbFileListModel::RowNameRole), "kb-file-notes.md");
    EXPECT_EQ(cell(model, 0, KbFileListModel::DragTextRole),
              QString("Apollo") + QChar(0x1F) + "notes.md");

    // A picked row is a change of that row alone; a removed file leaves its row.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Both spies start after the first show(), so filling the empty model is not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Against the first list, notes.md is now picked, the middle row is gone and a.txt is the
    // same. That must give one dataChanged, and the count must fall from 3 to 2 without a reset.
    model.show({{kbFile("notes.md", 4, 4), false, true}, {kbFile("a.txt", 10, 4)}});
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.data(model.index(0), KbFileListModel::PickedRole).toBool());
}

TEST(KnowledgeListModels, ChipsEntriesHitsAndFoldersAreKeyedByTheirNames) {
    L10n::setLang("en");
    KbProjectChipsModel chips;
    QAbstractItemModelTester chipsTester(&chips,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    chips.show({{"Apollo", 3, true}, {"Borealis", 1, false}});
    // The current mark moves from Apollo to Borealis while Cygnus joins at the end, so one show()
    // has to handle changed and new rows together.
    chips.show({{"Apollo", 3, false}, {"Borealis", 1, true}, {"Cygnus", 0, false}});
    EXPECT_EQ(chips.count(), 3);
    EXPECT_TRUE(chips.data(chips.index(1), KbProjectChipsModel::CurrentRole).toBool());
    EXPECT_EQ(cell(chips, 2, KbProjectChipsModel::RowNameRole), "project-chip-Cygnus");

    VocabularyEntriesModel entries;
    QAbstractItemModelTester entriesTester(&entries,
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    entries.show({{"Zeppelin", {"Zeplin", "Zepelin"}, "airship", false}, {"Marlow", {}, {}, true}});
    EXPECT_EQ(cell(entries, 0, VocabularyEntriesModel::MisheardRole),
              "Misheard as: Zeplin、Zepelin");
    // With no misheard forms the text is wholly empty; the "Misheard as: " prefix does not stand
    // alone.
    EXPECT_EQ(cell(entries, 1, VocabularyEntriesModel::MisheardRole), "");
    EXPECT_EQ(cell(entries, 1, VocabularyEntriesModel::NoteRole), "");
    entries.show({{"Marlow", {}, {}, true}});
    EXPECT_EQ(entries.count(), 1);

    KbHitsModel hits;
    QAbstractItemModelTester hitsTester(&hits,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    KbSearch::Hit hit;
    hit.id = "Apollo/a.md notes.md/r/0";
    // The name carries ".md" twice, and the title "a notes" shows that both are dropped, not just
    // the last.
    hit.file = kbFile("a.md notes.md", 1, 1);
    hit.text = "The launch";
    hits.show({hit}, "launch");
    EXPECT_EQ(cell(hits, 0, KbHitsModel::TitleRole), "a notes");
    EXPECT_EQ(cell(hits, 0, KbHitsModel::KindRole), "record");
    // The hit has no date yet, and an unset QDateTime has to read as empty text.
    EXPECT_EQ(cell(hits, 0, KbHitsModel::DateRole), "");
    hit.date = QDateTime(QDate(2026, 12, 20), QTime(9, 30));
    hits.show({hit}, "launch");
    EXPECT_EQ(cell(hits, 0, KbHitsModel::DateRole), "Dec 20, 2026");
    L10n::setLang(QStringLiteral("zh"));
    // No show() runs after the language switch, so the date text has to follow the language for
    // rows already in the model.
    EXPECT_EQ(cell(hits, 0, KbHitsModel::DateRole), "2026年12月20日");
    L10n::setLang(QStringLiteral("en"));
    EXPECT_TRUE(cell(hits, 0, KbHitsModel::MarkedRole).contains("<b>"));
    hits.show({}, "launch");
    EXPECT_EQ(hits.count(), 0);

    FolderRowsModel folders;
    QAbstractItemModelTester foldersTester(&folders,
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    folders.show({{"Handbook", "2 documents", false, false, {}}});
    // Handbook keeps its name but changes its status text and working flag, while Specs arrives as
    // a second row with its remaining fields left at their defaults.
    folders.show({{"Handbook", "Reading the folder…", true, false, {}}, {"Specs", "0 documents"}});
    EXPECT_EQ(folders.count(), 2);
    EXPECT_TRUE(folders.data(folders.index(0), FolderRowsModel::WorkingRole).toBool());
    EXPECT_EQ(cell(folders, 1, FolderRowsModel::RowNameRole), "folder-Specs");
}

} // namespace
} // namespace corvela
