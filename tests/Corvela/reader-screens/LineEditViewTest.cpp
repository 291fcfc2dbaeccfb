/*
 * Checks the line editor in two layers: its static text rules alone, then its QML screen opened on
 * a line of the sample record with the engine behind it. A screen test opens a line, drives it by
 * keys and clicks, and reads the record back to see what was written. The count of finished
 * signals tells whether the editor closed, and the log tells a saved edit from a dropped one.
 */
#include "reader/screens/LineEditor.h"

#include "binding/UnsavedWork.h"
#include "settings/Settings.h"

#include "Screen.h"
#include "WaitUntil.h"
#include "WeeklyRecord.h"

#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>

namespace corvela {
namespace {

using test::Screen;

// Text and translation follow different rules. A line feed becomes one blank in both, but blanks
// at the ends are cut from the text alone: the translation "x\n " keeps two blanks, one from the
// line feed and one as typed.
TEST(LineEditorRules, LineFeedsSaveAsBlanksAndOnlyTheTextIsTrimmed) {
    EXPECT_EQ(LineEditor::savedText(QStringLiteral("a\nb")), "a b");
    // Four characters turn into four blanks, and trimming leaves nothing. QString compares null
    // and empty as equal, so either would pass.
    EXPECT_EQ(LineEditor::savedText(QStringLiteral(" \n \n")), QString());
    EXPECT_EQ(LineEditor::savedText(QStringLiteral("  ok ")), "ok");
    EXPECT_EQ(LineEditor::savedTranslation(QStringLiteral("x\n ")), "x  ");
    EXPECT_EQ(LineEditor::savedTranslation(QString()), QString());
}

// The line editor on the whole controller for a line of the sample record, as the transcript
// page opens it in place of the line.
class LineEditView : public test::WeeklyRecord {
protected:
    void SetUp() override {
        WeeklyRecord::SetUp();
        // One check compares an English label, so the language is set before a screen is made.
        engine.services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine.applyAiSettings();
    }
    // The screen was handed a pointer to the fixture's model, so it goes first, while the model is
    // still alive.
    void TearDown() override { screen.reset(); }

    // False means the screen did not get ready, and `finished` is then not renewed. Tests assert
    // the result before they touch either.
    bool open(int line) {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Reader"), QStringLiteral("LineEditView"),
            QVariantMap{{QStringLiteral("reader"), QVariant::fromValue(&model)},
                        {QStringLiteral("line"), line}},
            QSize(520, 0));
        if (!screen->ready()) {
            return false;
        }
        // The string form finds the signal by name at run time, so the root's C++ type need not be
        // known. A new spy per screen starts again at zero, which lets one test open the editor
        // twice.
        finished = std::make_unique<QSignalSpy>(screen->root(), SIGNAL(finished()));
        return true;
    }
    QString text(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("text").toString();
    }

    std::unique_ptr<Screen> screen;
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(LineEditView, ACorrectedLineIsSavedWithItsTranslation) {
    ASSERT_TRUE(open(0));
    QQuickItem* field = screen->find(QStringLiteral("line-edit-text"));
    ASSERT_TRUE(field);
    // retype() is given no field, so the first correction relies on the text field having the
    // focus from the start.
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(text("line-edit-text"), "We ship the release on Friday.");
    EXPECT_EQ(text("line-edit-translation"), "我们周五发布。");
    EXPECT_EQ(Screen::accessibleName(field), "Text");
    // The callback puts the screen into the language it is handed. The checks after it compare the
    // record's words and the log, not labels, so they hold in whichever language is left set.
    screen->grab(QStringLiteral("reader"), QStringLiteral("line-edit"), [this](const QString& l) {
        engine.services().settings->setValue("defaultLanguage", l);
        engine.applyAiSettings();
    });

    screen->retype(QStringLiteral("We ship the release on Thursday."));
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-translation")));
    screen->retype(QStringLiteral("我们周四发布。"));
    // Return saves from the translation field too, and both fields go into the one edit.
    screen->key(Qt::Key_Return);
    EXPECT_EQ(finished->count(), 1);
    const TranscriptRecord record = saved();
    EXPECT_EQ(record.lines[0].text, QStringLiteral("We ship the release on Thursday."));
    EXPECT_EQ(record.lines[0].translation, QStringLiteral("我们周四发布。"));
    EXPECT_EQ(record.lines[0].speaker, QStringLiteral("Ana"));
    // The correction has to reach the readable transcript as well as the record that saved()
    // returns.
    EXPECT_TRUE(savedText(kTranscript).contains(QStringLiteral("on Thursday.")));
    EXPECT_TRUE(home.hasLogLine("[record] one line edited"));
}

TEST_F(LineEditView, ALineBrokenByHandSavesAsOneAndAnEmptyOneCannotBeSaved) {
    ASSERT_TRUE(open(3));
    EXPECT_FALSE(screen->find(QStringLiteral("line-edit-translation"))->isVisible())
        << "the line has no translation";
    // A single blank trims to nothing, so the button and Return must both refuse it.
    screen->retype(QStringLiteral(" "));
    EXPECT_FALSE(screen->click(QStringLiteral("line-edit-save")));
    screen->key(Qt::Key_Return);
    EXPECT_EQ(finished->count(), 0) << "stays open";

    screen->retype(QStringLiteral("Finance approves"));
    // Shift+Return breaks the line where plain Return would save. The break shows in the field as
    // a line feed and is saved as a blank.
    screen->key(Qt::Key_Return, Qt::ShiftModifier);
    screen->type(QStringLiteral("the budget."));
    EXPECT_EQ(text("line-edit-text"), "Finance approves\nthe budget.");
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-save")));
    EXPECT_EQ(saved().lines[3].text, QStringLiteral("Finance approves the budget."));
    // A line without a translation must stay without one; an empty string written in its place
    // would not equal nullopt.
    EXPECT_EQ(saved().lines[3].translation, std::nullopt);
}

TEST_F(LineEditView, AnEditOnAStaleViewIsRefusedAndTheSavedLineShown) {
    ASSERT_TRUE(open(1));
    // Another writer corrects the line while the editor is open.
    TranscriptRecord other = saved();
    other.lines[1].text = "The campaign budget is approved.";
    QFile json(folder + kJson);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write(other.toJson());
    // Closing flushes the buffered bytes, so the reload below reads the whole file.
    json.close();
    // The reader shows the other writer's line, the editor still the user's draft.
    model.loadDocument();
    EXPECT_EQ(model.document()->record.lines[1].text,
              QStringLiteral("The campaign budget is approved."));

    // Model and file now agree on the other writer's line, so comparing those two would find no
    // conflict. The edit has to be refused because the line is no longer the one the editor opened
    // on.
    screen->retype(QStringLiteral("The launch budget is approved."));
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-save")));
    // A refused edit closes the editor as a saved one does; the log tells them apart.
    EXPECT_EQ(finished->count(), 1);
    EXPECT_EQ(saved().lines[1].text, QStringLiteral("The campaign budget is approved."));
    EXPECT_TRUE(home.hasLogLine("[record] line edit dropped: the record changed meanwhile"));
    EXPECT_FALSE(home.hasLogLine("[record] one line edited"));
}

// The same for a translation another writer changed while the editor was open: the text the
// user corrected is unchanged, but saving would write the old translation back.
TEST_F(LineEditView, AnEditOverATranslationChangedMeanwhileIsRefused) {
    ASSERT_TRUE(open(0));
    TranscriptRecord other = saved();
    other.lines[0].translation = QStringLiteral("我们星期五发布。");
    QFile json(folder + kJson);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write(other.toJson());
    json.close();
    model.loadDocument();

    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-text")));
    screen->retype(QStringLiteral("We ship the release on Thursday."));
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-save")));
    EXPECT_EQ(finished->count(), 1);
    EXPECT_EQ(saved().lines[0].translation, QStringLiteral("我们星期五发布。"));
    // `other` still holds the text as it was before the edit. The edit is dropped whole: the
    // corrected text is not saved beside the newer translation.
    EXPECT_EQ(saved().lines[0].text, other.lines[0].text);
    EXPECT_TRUE(home.hasLogLine("[record] line edit dropped: the record changed meanwhile"));
}

TEST_F(LineEditView, EscapeOrCancelClosesAndWritesNothing) {
    // Escape runs first, then the Cancel button, each in a newly opened editor with its own signal
    // count.
    for (const bool button : {false, true}) {
        ASSERT_TRUE(open(2));
        screen->retype(QStringLiteral("Something else."));
        if (button) {
            ASSERT_TRUE(screen->click(QStringLiteral("line-edit-cancel")));
        } else {
            screen->key(Qt::Key_Escape);
        }
        EXPECT_EQ(finished->count(), 1) << button;
        EXPECT_EQ(saved().lines[2].text, QStringLiteral("Good, then marketing can start."))
            << button;
    }
}

// A quit asks about a correction typed but not saved, as the file editor asks about its text:
// Keep editing keeps it and drops the quit, Discard closes the editor and lets the quit go on.
TEST_F(LineEditView, AQuitAsksBeforeATypedCorrectionGoes) {
    ASSERT_TRUE(open(0));
    int quits = 0;
    const auto quit = [&] { ++quits; };
    const auto appears = [&](const QString& name) { return screen->appears(name); };
    // With nothing typed the callback runs within the call itself, so the count is right without
    // waiting.
    UnsavedWork::quitWhenSettled(quit);
    EXPECT_EQ(quits, 1) << "nothing typed: the quit goes on";

    screen->retype(QStringLiteral("We ship the release on Thursday."));
    UnsavedWork::quitWhenSettled(quit);
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(appears(QStringLiteral("line-edit-keep-editing")));
    screen->grab(QStringLiteral("reader"), QStringLiteral("line-edit-discard"),
                 [this](const QString& l) {
                     engine.services().settings->setValue("defaultLanguage", l);
                     engine.applyAiSettings();
                 });
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-keep-editing")));
    // Gives a quit that was wrongly kept the time to run before the count is read.
    screen->settle();
    EXPECT_EQ(quits, 1) << "kept, the quit is dropped";
    EXPECT_EQ(finished->count(), 0);
    EXPECT_EQ(text("line-edit-text"), "We ship the release on Thursday.");

    // The dropped quit does not come back by itself, so it is asked for again. The count then goes
    // from 1 to 2; a 3 would mean that the earlier one ran as well.
    UnsavedWork::quitWhenSettled(quit);
    ASSERT_TRUE(appears(QStringLiteral("line-edit-discard-confirm")));
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-discard-confirm")));
    screen->settle();
    EXPECT_EQ(quits, 2) << "discarded, the quit goes on";
    EXPECT_EQ(finished->count(), 1) << "the editor closes";
    EXPECT_EQ(saved().lines[0].text, QStringLiteral("We ship the release on Friday."));
}

} // namespace
} // namespace corvela
