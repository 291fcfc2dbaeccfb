/*
 * Checks that the caption rows, a Qt list model, mirror the caption control's displayed lines and
 * announce each change narrowly enough for views. Lines enter through transcript events or direct
 * commits, and signal spies count what the model emits while roles are read back as a view would
 * read them. Some tests attach the rows to the caption control alone with follow(), while those on
 * wording hand over the whole engine with setEngine(). Time comes from the home's clock, which the
 * tests advance themselves.
 */
#include "captions/screens/CaptionRows.h"

#include "session/Engine.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <algorithm>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// The caption rows of a whole controller in a temporary home, checked by Qt's model tester
// from before the first line.
class CaptionRowsTest : public ::testing::Test {
protected:
    CaptionControl& captions() { return engine.captions(); }
    void commit(const QString& text) {
        captions().handleTranscriptEvent(TranscriptEvent{TranscriptEvent::Final{text}});
    }
    // A partial text, shown once the partial line's throttle has passed.
    void partial(const QString& text) {
        // Each poll moves the test clock on by one interval, so the throttle passes without real
        // waiting. The loop ends once the last displayed line carries the text.
        captions().handleTranscriptEvent(TranscriptEvent{TranscriptEvent::Partial{text}});
        ASSERT_TRUE(waitUntil([&] {
            home.clock->advance(CaptionControl::kPartialInterval);
            return !captions().displayedLines().empty() &&
                   captions().displayedLines().back().text == text;
        }));
    }
    void commitBy(const QString& text, int speaker) {
        captions().commitLine(text, speaker, std::nullopt, 0, true, std::nullopt);
    }
    bool startsTurn(int row) {
        return rows.data(rows.index(row), CaptionRows::StartsTurnRole).toBool();
    }
    QString tagName(int row) {
        return rows.data(rows.index(row), CaptionRows::TagNameRole).toString();
    }
    // The rows are the shown lines, row keys included.
    void expectShown() {
        const auto& shown = captions().displayedLines();
        // A fatal check, because the loop below indexes both lists by the same number and would
        // run past the shorter one.
        ASSERT_EQ(rows.rows().size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(rows.rows()[i], shown[i]) << i;
            // The row key is compared on its own, so a wrong key is reported whatever the equality
            // of lines covers.
            EXPECT_EQ(rows.rows()[i].row, shown[i].row) << i;
        }
    }

    test::TempHome home;
    Engine engine{home.services()};
    CaptionRows rows;
    // Declared after the rows it watches, so it is destroyed before them. In fatal mode a breach
    // of the model's rules ends the whole test program, not just one test.
    QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(CaptionRowsTest, APartialFlushChangesOneRow) {
    rows.follow(captions());
    commit(QStringLiteral("first line"));
    commit(QStringLiteral("second line"));
    partial(QStringLiteral("thi"));
    ASSERT_EQ(rows.count(), 3);

    // The spies are made after the first three lines, so they count only what the next partial and
    // final texts cause.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    partial(QStringLiteral("third li"));
    ASSERT_EQ(changed.count(), 1);
    // The signal's first two arguments are the first and last changed rows; both being 2 means no
    // other row is redrawn.
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.front().at(1).toModelIndex().row(), 2);
    EXPECT_EQ(rows.data(rows.index(2), CaptionRows::TextRole).toString(), "third li");
    EXPECT_TRUE(rows.data(rows.index(2), CaptionRows::IsPartialRole).toBool());

    // The final line takes the partial line's row.
    commit(QStringLiteral("third line"));
    // One change for the partial text and one for the final. Removing and inserting the row
    // instead would make a view drop and rebuild it.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(rows.data(rows.index(2), CaptionRows::IsPartialRole).toBool());
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    expectShown();
}

TEST_F(CaptionRowsTest, EveryWriterOfTheTranscriptReachesTheRows) {
    // These lines are committed before follow(), so the rows must load what is already shown and
    // not only what comes later.
    for (int i = 0; i < 5; ++i) {
        commit(QStringLiteral("line %1").arg(i));
    }
    rows.follow(captions());
    expectShown();

    // Past the 200 shown lines the oldest leaves as the newest enters.
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    for (int i = 5; i < 203; ++i) {
        commit(QStringLiteral("line %1").arg(i));
    }
    EXPECT_EQ(rows.count(), 200);
    // 5 + 198 = 203 lines were committed and 200 are shown, so three left, each with a removal
    // signal of its own.
    EXPECT_EQ(removed.count(), 3);
    expectShown();

    // Another concern's edit: a translation lands on one shown line.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    const int id = captions().displayedLines()[150].id;
    captions().editCaptions(
        [&](CaptionModel& model) { model.setTranslation(id, QStringLiteral("Zeile")); });
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 150);
    // Once a line is translated, its original role gives the recognized words, which the caption
    // control archives under the line's id.
    EXPECT_EQ(rows.data(rows.index(150), CaptionRows::OriginalRole).toString(),
              captions().captions().archive.at(id));
    expectShown();

    // Held, the rows stay as they were; released, they catch up.
    captions().holdCaptions(true, CaptionHold::prompt);
    commit(QStringLiteral("while held"));
    captions().statusLine(QStringLiteral("状态 / A status"));
    // The displayed lines are frozen by the hold too, so expectShown() still passes while the two
    // new lines wait.
    EXPECT_NE(rows.rows().back().text, "A status");
    expectShown();
    captions().holdCaptions(false, CaptionHold::prompt);
    EXPECT_EQ(rows.rows().back().text, "A status");
    expectShown();

    // Puts every earlier line outside the five minutes forgotten below, so only "late line" falls
    // within them.
    home.clock->advance(std::chrono::minutes(10));
    commit(QStringLiteral("late line"));
    captions().forgetLast(5);
    expectShown();

    captions().resetLive();
    EXPECT_EQ(rows.count(), 0);
    expectShown();
}

TEST_F(CaptionRowsTest, StatusLinesAreWordedAgainAtEachSwitchOfTheLanguage) {
    const auto switchTo = [&](const char* lang) {
        engine.services().settings->setValue("defaultLanguage", QString::fromLatin1(lang));
        engine.applyAiSettings();
    };
    // Made while the interface is English.
    switchTo("en");
    rows.setEngine(&engine);
    commit(QStringLiteral("first line"));
    captions().statusLine(QStringLiteral("状态 / A status"));
    // Deletes the one spoken line and adds a note about it. The status line stays and is not
    // counted, which leaves it at row 0 and the note at row 1.
    captions().forgetLast(5);
    ASSERT_EQ(rows.count(), 2);
    const auto text = [&](int row) {
        return rows.data(rows.index(row), CaptionRows::TextRole).toString();
    };
    // Going to Chinese, to English and back shows that each wording is made from what the line
    // keeps and not from the text last shown.
    for (const auto& [lang, status, deleted] :
         {std::tuple{"zh", "状态", "已删除最近 5 分钟的内容（1 句）"},
          std::tuple{"en", "A status", "Deleted the last 5 minutes (1 line)"},
          std::tuple{"zh", "状态", "已删除最近 5 分钟的内容（1 句）"}}) {
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        switchTo(lang);
        EXPECT_EQ(text(0), QString::fromUtf8(status)) << lang;
        EXPECT_EQ(text(1), QString::fromUtf8(deleted)) << lang;
        // Both status rows are announced, so the views show the new wording.
        std::set<int> announced;
        for (const QList<QVariant>& signal : changed) {
            // Qt lets an empty role list mean that everything changed; this check is stricter and
            // wants the text role named. Only a signal's first row is collected, so one signal
            // spanning both rows would not pass.
            if (signal.at(2).value<QList<int>>().contains(CaptionRows::TextRole)) {
                announced.insert(signal.at(0).toModelIndex().row());
            }
        }
        EXPECT_EQ(announced, (std::set<int>{0, 1})) << lang;
    }
}

TEST_F(CaptionRowsTest, AForgottenStretchIsCountedInTheSingularForOne) {
    engine.services().settings->setValue("defaultLanguage", QStringLiteral("en"));
    engine.applyAiSettings();
    rows.setEngine(&engine);
    for (const auto& [minutes, lines, shown] :
         {std::tuple{1, 1, "Deleted the last 1 minute (1 line)"},
          std::tuple{1, 2, "Deleted the last 1 minute (2 lines)"},
          std::tuple{5, 1, "Deleted the last 5 minutes (1 line)"},
          std::tuple{5, 3, "Deleted the last 5 minutes (3 lines)"}}) {
        for (int i = 0; i < lines; ++i) {
            commit(QStringLiteral("line %1").arg(i));
        }
        // Each round deletes its own lines before the next adds any, and the clock is not
        // advanced, so the count in the note is that round's alone.
        captions().forgetLast(minutes);
        EXPECT_EQ(rows.data(rows.index(rows.count() - 1), CaptionRows::TextRole).toString(),
                  QString::fromUtf8(shown));
    }
}

TEST_F(CaptionRowsTest, TagsFollowTurnsRenamesAndTheOldestLineLeaving) {
    rows.follow(captions());
    commitBy(QStringLiteral("hello"), 1);
    commitBy(QStringLiteral("still me"), 1);
    commitBy(QStringLiteral("my turn"), 2);
    ASSERT_EQ(rows.count(), 3);
    EXPECT_TRUE(startsTurn(0));
    EXPECT_FALSE(startsTurn(1));
    EXPECT_TRUE(startsTurn(2));
    EXPECT_EQ(tagName(0), "S1");
    // The second line continues speaker 1's turn, so its tag is empty, not a repeated "S1".
    EXPECT_EQ(tagName(1), "");

    // A rename retags every row of that speaker, announced as a tag change.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    engine.renameSpeaker(2, QStringLiteral("Ana"));
    EXPECT_EQ(tagName(2), "Ana");
    ASSERT_FALSE(changed.isEmpty());
    const auto roles = changed.back().at(2).value<QList<int>>();
    EXPECT_TRUE(roles.contains(CaptionRows::TagNameRole));
    // Speaker 2 has only row 2 at this point, so the announced range has to end there.
    EXPECT_EQ(changed.back().at(1).toModelIndex().row(), 2);

    // Past the 200 shown lines the second line of the first turn becomes the first row and
    // shows the tag its line before it hid.
    for (int i = 0; i < 197; ++i) {
        commitBy(QStringLiteral("more %1").arg(i), 2);
    }
    // 3 + 197 fills the list exactly, so the next commit is the first to push a line out.
    ASSERT_EQ(rows.count(), 200);
    EXPECT_TRUE(startsTurn(0));
    changed.clear();
    commitBy(QStringLiteral("one more"), 2);
    EXPECT_EQ(rows.data(rows.index(0), CaptionRows::TextRole).toString(), "still me");
    EXPECT_TRUE(startsTurn(0));
    EXPECT_EQ(tagName(0), "S1");
    // "still me" itself did not change, but its tag depends on the line above it. Without a signal
    // for row 0 a view would go on showing it untagged.
    EXPECT_TRUE(std::ranges::any_of(changed, [](const QList<QVariant>& args) {
        return args.at(0).toModelIndex().row() == 0;
    })) << "the new first row's tag is announced";
    // "my turn" has moved up to row 1 and still opens speaker 2's turn; row 199, the newest line,
    // only continues it.
    EXPECT_TRUE(startsTurn(1));
    EXPECT_EQ(tagName(1), "Ana");
    EXPECT_FALSE(startsTurn(199));
}

} // namespace
} // namespace corvela
