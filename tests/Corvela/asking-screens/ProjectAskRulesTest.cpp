// The project ask page's rules and its answer list, without a controller.

#include "asking/screens/AnswerListModel.h"
#include "asking/screens/ProjectAsk.h"

#include "languages/L10n.h"

#include <QAbstractItemModelTester>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(ProjectAskRules, SourceTitlesDropTheExtensionAndTheRecordStamp) {
    L10n::setLang("en");
    // A final .md goes first and then a final .txt, in any case: "a.txt.md" loses both, but
    // "plan.md.txt" ends in .txt and keeps its .md. A stamp is a date with a four-digit time, so a
    // date alone stays. The project name 本次会议 stands for the current meeting and replaces the file
    // name altogether.
    const std::pair<ProjectAnswer::Source, QString> cases[] = {
        {{"Weekly", "2024-05-06 1400 Weekly sync.md", ""}, "Weekly sync"},
        {{"Weekly", "Notes.TXT", ""}, "Notes"},
        {{"Weekly", "plan.md.txt", ""}, "plan.md"},
        {{"Weekly", "a.txt.md", ""}, "a"},
        {{"Weekly", "2024-05-06 notes.md", ""}, "2024-05-06 notes"},
        {{"本次会议", "2024-05-06 1400 Weekly sync.md", ""}, "this meeting"},
    };
    for (const auto& [source, title] : cases) {
        EXPECT_EQ(ProjectAsk::sourceTitle(source), title) << source.file.toStdString();
    }
    L10n::setLang("zh");
    EXPECT_EQ(ProjectAsk::sourceTitle({"本次会议", "x.md", ""}), "本次会议");
    // The language is set for the whole process and outlasts the test, so English is put back.
    L10n::setLang("en");
}

// The arguments are whether a question is running, whether an AI is available, and the text. Each
// refused case breaks just one of the three conditions.
TEST(ProjectAskRules, AQuestionMaySendWhenNoneRunsAnAiAnswersAndItHasText) {
    EXPECT_TRUE(ProjectAsk::canAskWith(false, true, "  When?\n"));
    EXPECT_FALSE(ProjectAsk::canAskWith(false, true, " \n\t "));
    EXPECT_FALSE(ProjectAsk::canAskWith(true, true, "When?"));
    EXPECT_FALSE(ProjectAsk::canAskWith(false, false, "When?"));
}

// The arguments are whether an AI is available, whether the API is, and the stored deep-answers
// choice, where nullopt means none was stored.
TEST(ProjectAskRules, TheReadinessNoteIsTheFirstRowThatApplies) {
    L10n::setLang("en");
    const QString notReady = "AI is not ready: connect an AI service in Settings.";
    // Without the API the note speaks of keyword passages; with it and no stored choice, of the
    // agent. So the agent is the default where it can run.
    const QString keyword = ProjectAsk::readinessNoteFor(true, false, std::nullopt);
    const QString agent = ProjectAsk::readinessNoteFor(true, true, std::nullopt);
    EXPECT_TRUE(keyword.startsWith("Answers now come from the closest passages by keyword."));
    EXPECT_TRUE(agent.startsWith("The AI searches and reads this project's records"));
    // A missing AI outranks the other two arguments, even when both are true.
    EXPECT_EQ(ProjectAsk::readinessNoteFor(false, true, true), notReady);
    EXPECT_EQ(ProjectAsk::readinessNoteFor(false, false, false), notReady);
    EXPECT_EQ(ProjectAsk::readinessNoteFor(true, true, false), keyword);
    EXPECT_EQ(ProjectAsk::readinessNoteFor(true, true, true), agent);
}

TEST(ProjectAskRules, TheAnswerListAnnouncesOnlyWhatChanged) {
    AnswerListModel model;
    // Watches the model through every setRows below and reports signals that do not fit the rows.
    QAbstractItemModelTester tester(&model);
    // Each call makes a new id, so a changed version of a row has to be copied from it, as done
    // below, to count as the same answer.
    const auto row = [](const QString& question, const QString& answer) {
        AnswerCardRow made;
        made.answer.id = QUuid::createUuid();
        made.answer.question = question;
        made.answer.answer = answer;
        made.answer.date = QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::UTC);
        return made;
    };
    AnswerCardRow first = row("When?", "Friday.");
    AnswerCardRow failed = row("Who?", "");
    failed.answer.failure = "cannot connect";
    model.setRows({first, failed});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.data(model.index(0), AnswerListModel::CanCopyRole).toBool());
    EXPECT_FALSE(model.data(model.index(1), AnswerListModel::CanCopyRole).toBool())
        << "a failed answer has nothing to copy";
    EXPECT_EQ(model.data(model.index(1), AnswerListModel::FailureRole), "cannot connect");

    int changed = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    AnswerCardRow copied = first;
    copied.copied = true;
    model.setRows({copied, failed});
    // Both rows were handed over again but only the first differs: a reset of the model would
    // leave 0 here, and announcing every row would give 2.
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(model.data(model.index(0), AnswerListModel::CopiedRole).toBool());
    model.setRows({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ProjectAskRules, TheDateOfAnAnswerReadsInTheInterfaceLanguage) {
    // In the system's time zone, so that 9:30 is also the local time on whatever machine runs the
    // test.
    const QDateTime date(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::systemTimeZone());
    EXPECT_EQ(ProjectAsk::dateText(date, "en"), "May 4, 2026 at 9:30 AM");
    EXPECT_EQ(ProjectAsk::dateText(date, "zh"), "2026年5月4日 09:30");
}

} // namespace
} // namespace corvela
