/*
 * Checks how questions found or typed in a meeting are listed, copied, answered and traced to
 * their sources. The first group of tests feeds hand-made items to static rules or straight into a
 * QaListModel, so it needs no engine. The fixture tests put a panel over an Engine in a temporary
 * home: items set on engine->notes() flow through the panel into its model, and asks made on the
 * panel flow back to the engine. Those asks finish later, so the tests wait for a condition before
 * they read the result.
 */
#include "workspace/screens/QuestionsPanel.h"

#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "platform/desktop/FakeUrlOpener.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// The text is the same for each passage, so expectations can differ only by project, file and
// heading. An empty heading stands for a source that names just a file.
pelnor::Passage passage(const char* project, const char* file, const char* heading) {
    return {.file = file, .project = project, .heading = heading, .text = "The passage."};
}

// The defaults describe a question without an answer. fromKb is false unless passed, so an
// answered item built with the defaults counts as a general answer; a test that wants no such note
// has to pass true.
pelnor::QaItem qa(std::uint32_t id, const char* question, const char* status,
                  const char* answer = "", std::vector<pelnor::Passage> sources = {},
                  bool fromKb = false) {
    pelnor::QaItem item;
    item.id = id;
    item.question = question;
    item.status = status;
    item.answer = answer;
    item.sources = std::move(sources);
    item.fromKb = fromKb;
    return item;
}

// Each entry ends with one line break and a second one separates it from the next, which gives the
// blank lines between entries but none at the end. Source numbers restart at 1 for a question, an
// empty heading drops its separator too, and the Markdown in an answer is copied as written.
TEST(QuestionsPanelRules, CopyNumbersEachQuestionWithItsAnswerAndSources) {
    L10n::setLang(QStringLiteral("en"));
    const std::vector<pelnor::QaItem> items = {
        qa(1, "Who owns the budget?", "answered", "**Mia** does.",
           {passage("Apollo", "budget.md", "Owners"), passage("Apollo", "notes.md", "")}, true),
        qa(2, "When is the launch?", "pending"),
        // An empty answer: no sources line even with sources.
        qa(3, "Which room?", "failed", "", {passage("Apollo", "rooms.md", "")}),
    };
    EXPECT_EQ(QuestionsPanel::copiedText(items),
              "1. Who owns the budget?\n**Mia** does.\n"
              "Sources: [1] Apollo \u203A budget.md \u203A Owners; [2] Apollo \u203A notes.md\n\n"
              "2. When is the launch?\n\n"
              "3. Which room?\n");
    // An empty list gives an empty text, without a stray line break.
    EXPECT_EQ(QuestionsPanel::copiedText({}), "");
}

// This rule decides whether the button is enabled, not whether a question is sent. Spaces and tabs
// count as blank here but line breaks do not, while submit() later refuses a text of blanks and a
// line break.
TEST(QuestionsPanelRules, OnlyBlanksCannotBeAskedButLineBreaksCan) {
    EXPECT_FALSE(QuestionsPanel::askable(QString()));
    EXPECT_FALSE(QuestionsPanel::askable(QStringLiteral("  \t ")));
    EXPECT_TRUE(QuestionsPanel::askable(QStringLiteral("\n\n")));
    EXPECT_TRUE(QuestionsPanel::askable(QStringLiteral(" why? ")));
}

TEST(QuestionsPanelRules, EachStatusHasItsControlAndItsLine) {
    L10n::setLang(QStringLiteral("en"));
    QaListModel model;
    // The tester has to be attached before take(), since it checks the model's change signals as
    // they arrive.
    QAbstractItemModelTester tester(&model);
    pelnor::QaItem failed = qa(6, "f", "failed");
    // The error is a field of its own: a failed row takes its note from here, while a "none" row
    // takes it from the answer text.
    failed.error = "timed out";
    pelnor::QaItem none = qa(4, "n", "none", "Nothing found.");
    // Order matters: row i of the model is checked against rows[i] below. The last item has a
    // status the model does not know and must get neither a control nor a note.
    model.take({qa(1, "p", "pending"), qa(2, "a", "answering"),
                qa(3, "d", "answered", "Yes.", {passage("P", "f.md", "")}), none,
                qa(5, "w", "waiting"), failed, qa(7, "x", "parked")});
    struct Row {
        const char* control;
        const char* note;
        bool awaits;
    };
    // The columns vary independently. Pending, none, waiting and failed share the "answer"
    // control, yet just pending and failed await an answer, which is the same pair that
    // answerAll() picks up further down.
    const Row rows[] = {
        {"answer", "", true},
        {"progress", "", false},
        {"reanswer", "", false},
        {"answer", "Nothing found.", false},
        {"answer", "No answer yet; listening for one in the meeting, checked again at the end",
         false},
        {"answer", "⚠️ timed out", true},
        {"", "", false},
    };
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        EXPECT_EQ(at.data(QaListModel::ControlRole).toString(), rows[i].control) << i;
        EXPECT_EQ(at.data(QaListModel::NoteRole).toString(), QString::fromUtf8(rows[i].note)) << i;
        EXPECT_EQ(QaListModel::awaitsAnswer(model.rows()[std::size_t(i)]), rows[i].awaits) << i;
        // The comparison is turned round: isEmpty() must equal i != 4, so the help text is present
        // on row 4, the waiting question, and empty on the others. The next check does the same
        // with row 2, the answered one.
        EXPECT_EQ(at.data(QaListModel::AnswerHelpRole).toString().isEmpty(), i != 4) << i;
        EXPECT_EQ(at.data(QaListModel::AnswerRole).toString().isEmpty(), i != 2)
            << "only an answered question shows its answer: " << i;
    }
}

// The general-answer note has two places and must appear in one of them at most. With sources it
// is appended to their title, as on row 1; without sources it stands alone in GeneralNoteRole, as
// on row 3. Row 2 came from the knowledge base but has no sources, so both texts are empty.
TEST(QuestionsPanelRules, SourcesAndTheGeneralAnswerNote) {
    L10n::setLang(QStringLiteral("en"));
    QaListModel model;
    QAbstractItemModelTester tester(&model);
    const auto two = std::vector{passage("Apollo", "a.md", "Intro"), passage("Apollo", "b.md", "")};
    model.take({qa(1, "kb", "answered", "A", two, true), qa(2, "general", "answered", "B", two),
                qa(3, "kb, none", "answered", "C", {}, true), qa(4, "plain", "answered", "D")});
    EXPECT_EQ(model.index(0).data(QaListModel::SourcesTitleRole).toString(), "Sources (2)");
    EXPECT_EQ(model.index(1).data(QaListModel::SourcesTitleRole).toString(),
              "Sources (2) · not from KB (general answer)");
    const QVariantList sources = model.index(0).data(QaListModel::SourcesRole).toList();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].toMap()["title"].toString(), "[1] Apollo \u203A a.md \u203A Intro");
    EXPECT_EQ(sources[1].toMap()["title"].toString(), "[2] Apollo \u203A b.md");
    EXPECT_EQ(model.index(2).data(QaListModel::GeneralNoteRole).toString(), "");
    EXPECT_EQ(model.index(2).data(QaListModel::SourcesTitleRole).toString(), "");
    EXPECT_EQ(model.index(3).data(QaListModel::GeneralNoteRole).toString(),
              "not from KB (general answer)");
    // Stops before row 3, the one row whose note stands alone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model.index(i).data(QaListModel::GeneralNoteRole).toString().isEmpty(), true)
            << i;
    }
}

TEST(QuestionsPanelRules, TheQuoteButtonNeedsAHeardQuestionWithItsMoment) {
    QaListModel model;
    QAbstractItemModelTester tester(&model);
    pelnor::QaItem heard = qa(1, "heard", "pending");
    heard.askedAt = 1700000000;
    // A copy of the heard question, so it keeps askedAt. The button is then missing because the
    // question was typed, not because its moment is unknown.
    pelnor::QaItem typed = heard;
    typed.id = 2;
    typed.manual = true;
    typed.fromLive = true;
    // askedAt is left unset, so this row lacks the button although the question was not typed.
    pelnor::QaItem unknown = qa(3, "no moment", "pending");
    model.take({heard, typed, unknown});
    EXPECT_TRUE(model.index(0).data(QaListModel::QuoteShownRole).toBool());
    EXPECT_FALSE(model.index(1).data(QaListModel::QuoteShownRole).toBool());
    EXPECT_TRUE(model.index(1).data(QaListModel::ManualRole).toBool());
    EXPECT_TRUE(model.index(1).data(QaListModel::FromLiveRole).toBool()) << "both marks show";
    EXPECT_FALSE(model.index(2).data(QaListModel::QuoteShownRole).toBool());
}

class QuestionsPanelTest : public ::testing::Test {
protected:
    // The order matters. The model state is set before the engine is built, so the engine starts
    // with it, and English is applied before the panel exists. The tester is attached before
    // setEngine(), so it also watches the model's first fill. Each test calls this itself, which
    // lets it choose the state.
    void make(OnDeviceModel::State state = OnDeviceModel::State::Available) {
        home.onDeviceModel->setState(state);
        engine = std::make_unique<Engine>(home.services());
        engine->services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine->applyAiSettings();
        panel = std::make_unique<QuestionsPanel>();
        tester = std::make_unique<QAbstractItemModelTester>(panel->items());
        panel->setEngine(engine.get());
    }
    // Takes things down against the order of their use: the tester looks at the panel's model, and
    // the panel points to the engine. The sleeps are run out once the engine is gone but while
    // home, which supplied its services, still exists.
    void TearDown() override {
        tester.reset();
        panel.reset();
        engine.reset();
        home.runOutSleeps();
    }

    test::TempHome home;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<QuestionsPanel> panel;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The count of an empty list is an empty text rather than a zero, and with nothing pending there
// is nothing to answer.
TEST_F(QuestionsPanelTest, AnEmptyListHasNoCountAndTheHintWithoutFiles) {
    make();
    EXPECT_EQ(panel->countText(), "");
    EXPECT_EQ(panel->emptyText(), "No questions extracted yet…");
    EXPECT_EQ(panel->hintText(),
              "Drop reference files into the Knowledge base tab; questions get answered from them");
    EXPECT_FALSE(panel->answerAllEnabled());
    EXPECT_EQ(panel->errorText(), "");
}

TEST_F(QuestionsPanelTest, TheListFollowsTheControllerAndScrollsOnlyWhenItsLengthChanges) {
    make();
    engine->notes().setQaItems({qa(1, "First?", "pending")});
    EXPECT_EQ(panel->countText(), "1 question");
    // The spy starts after the first list, so it counts just the step from one question to two. In
    // that step the first question also changes its status, which adds no second signal.
    QSignalSpy added(panel.get(), &QuestionsPanel::questionsAdded);
    engine->notes().setQaItems({qa(1, "First?", "answered", "Yes."), qa(2, "Second?", "pending")});
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(panel->countText(), "2 questions");
    engine->notes().setQaItems({qa(1, "First?", "answered", "Yes."), qa(2, "Second?", "none")});
    EXPECT_EQ(added.count(), 1) << "a new status does not scroll";
    EXPECT_FALSE(panel->answerAllEnabled()) << "only answered, none and waiting";
    EXPECT_EQ(panel->items()->index(1).data(QaListModel::StatusRole).toString(), "none");

    // A panel made over a list shows it without scrolling.
    QuestionsPanel second;
    // Attached before setEngine(), so a signal sent while the panel takes over the two existing
    // questions would be counted.
    QSignalSpy secondAdded(&second, &QuestionsPanel::questionsAdded);
    second.setEngine(engine.get());
    EXPECT_EQ(second.items()->count(), 2);
    EXPECT_EQ(secondAdded.count(), 0);
}

// Without the model the panel still lists questions and takes typed text; what goes off is the
// buttons. The pending question and the typed "Why?" would enable both of them if the AI were
// there.
TEST_F(QuestionsPanelTest, WithoutTheAiTheBannerShowsAndOnlyTheButtonsThatNeedItAreOff) {
    make(OnDeviceModel::State::NotInstalled);
    ASSERT_FALSE(engine->aiAvailable());
    engine->notes().setQaItems({qa(1, "First?", "pending")});
    EXPECT_EQ(panel->bannerText(),
              "AI not ready, Q&A paused: " + L10n::text(engine->aiUnavailableReason()));
    EXPECT_FALSE(panel->answerAllEnabled());
    panel->setAskText(QStringLiteral("Why?"));
    EXPECT_FALSE(panel->askEnabled());
    // Return still submits.
    QSignalSpy published(&engine->notes(), &NotesControl::questionsChanged);
    panel->submit();
    EXPECT_EQ(panel->askText(), "");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !panel->asking(); }));
    EXPECT_GE(published.count(), 1) << "the controller was asked and republished";
}

// The path of a typed question: submit() clears the field and sets asking(), the engine gets the
// answer from the scripted model, and the list comes back with the new row before asking() ends.
TEST_F(QuestionsPanelTest, AskingAddsATypedQuestionAndBlocksTheNextUntilItReturns) {
    make();
    // Scripts a single reply, which is enough: the blank text is never asked and "Next?" stays in
    // the field.
    home.onDeviceModel->script({std::string("Ana owns it.")});
    panel->setAskText(QStringLiteral("  \n"));
    EXPECT_TRUE(panel->askEnabled()) << "line breaks count for the button";
    panel->submit();
    EXPECT_FALSE(panel->asking()) << "but nothing is asked";

    panel->setAskText(QStringLiteral("  Who owns the checklist? "));
    EXPECT_TRUE(panel->askEnabled());
    QSignalSpy added(panel.get(), &QuestionsPanel::questionsAdded);
    // The model holds its answer, so that the ask is still running when the next is typed.
    home.onDeviceModel->hold();
    panel->submit();
    EXPECT_TRUE(panel->asking());
    EXPECT_EQ(panel->askText(), "");
    panel->setAskText(QStringLiteral("Next?"));
    panel->submit();
    EXPECT_EQ(panel->askText(), "Next?") << "one typed question at a time";
    // Lets the held reply through; until then asking() stays true and the wait below could not
    // end.
    home.onDeviceModel->release(1);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !panel->asking(); }));
    ASSERT_EQ(panel->items()->count(), 1);
    const QModelIndex row = panel->items()->index(0);
    // The blanks typed around the question are gone by the time it is listed.
    EXPECT_EQ(row.data(QaListModel::QuestionRole).toString(), "Who owns the checklist?");
    EXPECT_TRUE(row.data(QaListModel::ManualRole).toBool());
    EXPECT_EQ(row.data(QaListModel::AnswerRole).toString(), "Ana owns it.");
    EXPECT_EQ(added.count(), 1);
}

// Of the six statuses, pending and failed are asked for, so ids 101 and 102 give two log lines.
// The failure is the expected result here: it shows that a request was made for an id the engine
// cannot find.
TEST_F(QuestionsPanelTest, AnswerAllAsksForEveryPendingAndFailedQuestionAtOnce) {
    make();
    // Ids the questions engine does not hold: each request the panel makes is logged.
    engine->notes().setQaItems({qa(101, "p", "pending"), qa(102, "f", "failed"),
                                qa(103, "d", "answered", "Yes."), qa(104, "n", "none"),
                                qa(105, "w", "waiting"), qa(106, "a", "answering")});
    EXPECT_TRUE(panel->answerAllEnabled());
    panel->answerAll();
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return home.logLines("[qa] answer failed: ").size() == 2; }));
    // Runs events that are still queued, so a request for a third question has a chance to be
    // logged before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(home.logLines("[qa] answer failed: ").size(), 2);

    // One row's own button asks for that row alone, whatever its status.
    panel->answer(103);
    // Two lines from before plus one for id 103, which is already answered and was skipped by
    // answerAll().
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return home.logLines("[qa] answer failed: ").size() == 3; }));
}

TEST_F(QuestionsPanelTest, CopyPutsTheListOnTheClipboardAndAnErrorShowsWhenNotEmpty) {
    make();
    engine->notes().setQaItems({qa(1, "First?", "pending")});
    panel->copyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1. First?\n");
    EXPECT_EQ(panel->copyText(), "Copied");
    // The "Copied" label ends by the home's clock, so the test moves that clock on instead of
    // sleeping. The wait is still needed for the change to reach the panel.
    home.clock->advance(1500ms);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !panel->copied(); }));

    // The current items are passed back, so the list stays the same and just the error, the last
    // argument, changes.
    engine->notes().setQuestions({}, engine->notes().qaItems(), QString());
    EXPECT_EQ(panel->errorText(), "") << "an empty error shows no line";
    engine->notes().setQuestions({}, engine->notes().qaItems(), QStringLiteral("model gone"));
    EXPECT_EQ(panel->errorText(), "⚠️ model gone");
}

// The first argument of openSource() is the question's id and the second a source index counted
// from 0. Question 1 has sources 0 and 1: index 1 leads out of the knowledge base, index 2 is past
// the end, and id 9 does not exist. None of these may reach the opener; index 0 then shows that a
// proper source does.
TEST_F(QuestionsPanelTest, ASourceOutsideTheKnowledgeBaseIsNotOpened) {
    make();
    const QString root = engine->knowledge().kbRoot();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Apollo")));
    QFile inside(root + QStringLiteral("/Apollo/a.md"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    // This file really exists, so the refusal comes from where it lies and not from a missing
    // file.
    QFile outside(home.path(QStringLiteral("secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // A relative path from the project folder up and out to the other file, which is how a
    // passage's file name could point outside the root.
    const QString climb =
        QDir(root + QStringLiteral("/Apollo")).relativeFilePath(outside.fileName());
    engine->notes().setQaItems({qa(
        1, "q", "answered", "A",
        {passage("Apollo", "a.md", ""), passage("Apollo", climb.toUtf8().constData(), "")}, true)});
    auto* opener = dynamic_cast<FakeUrlOpener*>(engine->services().urlOpener.get());
    ASSERT_TRUE(opener);
    panel->openSource(1, 1);
    panel->openSource(1, 2);
    panel->openSource(9, 0);
    EXPECT_TRUE(opener->opened().empty());
    panel->openSource(1, 0);
    ASSERT_EQ(opener->opened().size(), 1);
    // Compared by canonical path, because a temporary folder may be reached through a symbolic
    // link and the two spellings would then differ.
    EXPECT_EQ(opener->opened()[0], QUrl::fromLocalFile(QFileInfo(inside).canonicalFilePath()));
}

} // namespace
} // namespace corvela
