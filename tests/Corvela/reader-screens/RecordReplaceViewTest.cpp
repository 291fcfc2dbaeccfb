/*
 * Drives the find-and-replace sheet through its Qt Quick screen with typing, keys and clicks, then
 * checks the record, the notes, the vocabulary and the log. The fixture puts the model into
 * replacing mode and builds a new screen over it for each test. Typed text goes to the item with
 * the focus, so the tests depend on the find field having it at the start and on Tab leading to
 * the replacement.
 */
#include "reader/screens/RecordReplaceSheet.h"

#include "settings/Settings.h"

#include "Screen.h"
#include "WeeklyRecord.h"

#include <QQuickItem>

namespace corvela {
namespace {

using test::Screen;

// The find-and-replace sheet on the whole controller, for the sample record, as the reader
// opens it.
class RecordReplaceView : public test::WeeklyRecord {
protected:
    // The language and the replacing mode are set before the screen is built, so its first state
    // already shows English texts over a model that is replacing.
    void SetUp() override {
        WeeklyRecord::SetUp();
        switchLanguage(QStringLiteral("en"));
        model.setReplacing(true);
        // The variant carries only a pointer to the model, so the model has to outlive the screen.
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Reader"), QStringLiteral("RecordReplaceView"),
            QVariantMap{{QStringLiteral("reader"), QVariant::fromValue(&model)}});
        ASSERT_TRUE(screen->ready());
    }
    // Drops the screen while the model it was given still exists.
    void TearDown() override { screen.reset(); }

    // The named item has to exist, because the pointer is used directly. A property the item does
    // not have reads as an empty string, so comparing with a non-empty text also proves the
    // property is there.
    QString text(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("text").toString();
    }
    bool checked(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("checked").toBool();
    }
    // The interface language switched the way the settings window switches it.
    void switchLanguage(const QString& lang) {
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }
    // The screen gets a callback with which it can switch the language itself. The tests go on
    // comparing English texts after a grab, so English has to be back when it returns.
    void grab(const QString& name) {
        screen->grab(QStringLiteral("reader"), name,
                     [this](const QString& lang) { switchLanguage(lang); });
    }

    std::unique_ptr<Screen> screen;
};

TEST_F(RecordReplaceView, ReplaceAllWritesTheRecordAndKeepsThePairInTheVocabulary) {
    QQuickItem* find = screen->find(QStringLiteral("replace-find"));
    ASSERT_TRUE(find);
    EXPECT_TRUE(find->hasActiveFocus()) << "the find field takes the keyboard at once";
    EXPECT_EQ(Screen::accessibleName(find), "Written as");
    EXPECT_EQ(text("replace-status"),
              "Type the form the transcript has wrong, and how it should be written.");
    // With an empty find neither the button nor the checkbox can be used, and click reports that
    // by returning false.
    EXPECT_FALSE(screen->click(QStringLiteral("replace-apply"))) << "nothing to replace yet";
    EXPECT_FALSE(screen->click(QStringLiteral("replace-remember")));
    grab(QStringLiteral("replace-empty"));

    // No click comes first: the text reaches the find field only because it already has the focus.
    screen->type(QStringLiteral("budget"));
    EXPECT_EQ(text("replace-status"),
              "2 lines of the transcript will change, and so will the same form in the notes "
              "and answers.");
    screen->key(Qt::Key_Tab);
    EXPECT_TRUE(screen->find(QStringLiteral("replace-with"))->hasActiveFocus());
    screen->type(QStringLiteral("funding"));
    // The checkbox can be used now because "budget" has at least the two characters the vocabulary
    // asks for.
    ASSERT_TRUE(screen->click(QStringLiteral("replace-remember")));
    EXPECT_TRUE(checked("replace-remember"));
    EXPECT_EQ(text("replace-remember"), "Keep in the vocabulary of Weekly");
    grab(QStringLiteral("replace-sheet"));

    // Return in "Change to" replaces all.
    ASSERT_TRUE(screen->click(QStringLiteral("replace-with")));
    screen->key(Qt::Key_Return);
    EXPECT_FALSE(model.replacing()) << "the reader closed the sheet";

    const TranscriptRecord record = saved();
    EXPECT_EQ(record.lines[1].text, QStringLiteral("The launch campaign funding is approved."));
    EXPECT_EQ(record.lines[3].text,
              QStringLiteral("Finance still has to approve the translation funding."));
    EXPECT_EQ(record.lines[0].text, QStringLiteral("We ship the release on Friday."));
    // The file is also read as raw text, so a "budget" left anywhere in it fails the test, not
    // just one in the parsed lines.
    const QString transcript = savedText(kTranscript);
    EXPECT_TRUE(transcript.contains(QStringLiteral("campaign funding")));
    EXPECT_FALSE(transcript.contains(QStringLiteral("budget")));
    const QString document = savedText(kName);
    EXPECT_TRUE(
        document.contains(QStringLiteral("  - Launch campaign funding approved (09:06:15)")));
    // The link target next to the changed words has to come through the replacement untouched.
    EXPECT_TRUE(document.contains(QStringLiteral("[09:05:12](pelnor://t/1741309512)")));
    EXPECT_FALSE(document.contains(QStringLiteral("budget")));
    const QString vocabulary = engine.vocabularyFiles().vocabularyText(QStringLiteral("Weekly"));
    // Both forms are expected, since an entry is of use only if it ties the wrong form to the
    // right one.
    EXPECT_TRUE(vocabulary.contains(QStringLiteral("funding"))) << vocabulary.toStdString();
    EXPECT_TRUE(vocabulary.contains(QStringLiteral("budget"))) << vocabulary.toStdString();
    EXPECT_EQ(home.logLines("[record] one spelling replaced"),
              QStringList{"[record] one spelling replaced: 2 line(s), notes too, kept in the "
                          "vocabulary"});
    // The test never reloads the document, so submitting has to bring the model up to date as well
    // as the files.
    EXPECT_EQ(model.document()->record.lines[1].text,
              QStringLiteral("The launch campaign funding is approved."));
}

TEST_F(RecordReplaceView, EscapeCancelsAndWritesNothing) {
    screen->type(QStringLiteral("预算"));
    screen->key(Qt::Key_Tab);
    screen->type(QStringLiteral("预付"));
    // The status shows that the pair matched a line just before Escape, so the unchanged record
    // below is due to the cancel and not to a find without matches.
    EXPECT_EQ(text("replace-status"),
              "1 line of the transcript will change, and so will the same form in the notes "
              "and answers.");
    screen->key(Qt::Key_Escape);
    EXPECT_FALSE(model.replacing());
    EXPECT_EQ(saved().lines[5].text, QStringLiteral("预算由财务批准。"));
    EXPECT_TRUE(home.logLines("[record] one spelling replaced").isEmpty());
}

TEST_F(RecordReplaceView, ReplaceAllIsClickedLikeAButton) {
    screen->type(QStringLiteral("Friday"));
    screen->key(Qt::Key_Tab);
    screen->type(QStringLiteral("Thursday"));
    ASSERT_TRUE(screen->click(QStringLiteral("replace-apply")));
    EXPECT_EQ(saved().lines[0].text, QStringLiteral("We ship the release on Thursday."));
    // "Friday" is long enough to be remembered, so the checkbox alone decides that the vocabulary
    // stays empty.
    EXPECT_TRUE(engine.vocabularyFiles().vocabularyText(QStringLiteral("Weekly")).isEmpty())
        << "the checkbox was off";
}

} // namespace
} // namespace corvela
