/*
 * Drives the speaker prompt through its Qt Quick screen and checks which speakers end up in the
 * saved record. Each test opens the screen itself, because the line and the single flag are handed
 * over when it is built. From there it works through the fields, offers and buttons until the root
 * item emits finished or the record is written.
 */
#include "reader/screens/RecordSpeakerPrompt.h"

#include "settings/Settings.h"

#include "Screen.h"
#include "WeeklyRecord.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace corvela {
namespace {

using test::Screen;

// The speaker prompt on the whole controller for a line of the sample record, as the
// transcript page opens it.
class RecordSpeakerView : public test::WeeklyRecord {
protected:
    void SetUp() override {
        WeeklyRecord::SetUp();
        switchLanguage(QStringLiteral("en"));
    }
    void TearDown() override { screen.reset(); }

    // Returns whether the screen is ready, and callers assert on it because the item lookups that
    // follow need a loaded screen.
    bool open(int line, bool single = false) {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Reader"), QStringLiteral("RecordSpeakerView"),
            QVariantMap{{QStringLiteral("reader"), QVariant::fromValue(&model)},
                        {QStringLiteral("line"), line},
                        {QStringLiteral("single"), single},
                        {QStringLiteral("known"), QStringList{"Ben", "Bea"}}});
        return screen->ready();
    }
    QString text(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("text").toString();
    }
    // Goes by the saved record, with a dash for a line that has no speaker.
    QStringList speakers() const {
        QStringList names;
        for (const auto& l : saved().lines) {
            names.append(l.speaker.value_or(QStringLiteral("-")));
        }
        return names;
    }
    void switchLanguage(const QString& lang) {
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }
    void grab(const QString& name) {
        screen->grab(QStringLiteral("reader"), name,
                     [this](const QString& lang) { switchLanguage(lang); });
    }

    std::unique_ptr<Screen> screen;
};

TEST_F(RecordSpeakerView, TheSecondSpeakerIsRenamedForOnePassageOnly) {
    ASSERT_TRUE(open(4));
    QQuickItem* field = screen->find(QStringLiteral("record-speaker-field"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(text("record-speaker-field"), QString()) << "S2 is never offered for editing";
    EXPECT_EQ(Screen::accessibleName(field), "Name");
    // The name is still empty, so OK does not take the click.
    EXPECT_FALSE(screen->click(QStringLiteral("record-speaker-ok")));
    EXPECT_EQ(screen->findAll(QStringLiteral("record-speaker-offer")).size(), 1);
    grab(QStringLiteral("speaker-prompt"));

    ASSERT_TRUE(screen->click(QStringLiteral("record-speaker-only-here")));
    EXPECT_EQ(text("record-speaker-scope"),
              "Only the 2 lines of this passage change. The other lines of S2 stay as they are.");
    // The checkbox was clicked just before, so the field is clicked to make sure it gets the
    // typing.
    ASSERT_TRUE(screen->click(field));
    // The name is typed in two parts so the offers can be counted in between: "B" brings up Ben
    // and Bea, while the full "Bo" is neither of them and is saved as a new name.
    screen->type(QStringLiteral("B"));
    EXPECT_EQ(screen->findAll(QStringLiteral("record-speaker-offer")).size(), 2)
        << "the project's known names once the user types";
    grab(QStringLiteral("speaker-prompt-typing"));
    screen->type(QStringLiteral("o"));

    // The signal is named as a string, which Qt looks up at run time, so the test needs no C++
    // class that declares it.
    QSignalSpy finished(screen->root(), SIGNAL(finished()));
    ASSERT_TRUE(screen->click(QStringLiteral("record-speaker-ok")));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(speakers(), (QStringList{"Ana", "S2", "Ana", "-", "Bo", "Bo"}));
    const QString transcript = savedText(kTranscript);
    EXPECT_TRUE(transcript.contains(QStringLiteral("Bo"))) << transcript.toStdString();
    EXPECT_EQ(model.document()->record.lines[5].speaker, QStringLiteral("Bo"));
}

TEST_F(RecordSpeakerView, AnOfferPickedWithTheArrowsMergesTheSpeakers) {
    ASSERT_TRUE(open(1));
    EXPECT_TRUE(text("record-speaker-scope").startsWith("Every line of S2 (3)"));
    screen->key(Qt::Key_Down);
    ASSERT_EQ(screen->findAll(QStringLiteral("record-speaker-offer")).size(), 1);
    EXPECT_TRUE(
        screen->find(QStringLiteral("record-speaker-offer"))->property("highlighted").toBool());
    screen->key(Qt::Key_Return);
    EXPECT_EQ(speakers(), (QStringList{"Ana", "Ana", "Ana", "-", "Ana", "Ana"}));
}

TEST_F(RecordSpeakerView, EscapeCancelsAndWritesNothing) {
    ASSERT_TRUE(open(0, true));
    QSignalSpy finished(screen->root(), SIGNAL(finished()));
    screen->type(QStringLiteral("Cleo"));
    EXPECT_EQ(text("record-speaker-scope"), "Only this line changes.");
    EXPECT_FALSE(screen->find(QStringLiteral("record-speaker-only-here"))->isVisible());
    screen->key(Qt::Key_Escape);
    // Cancelling emits finished as well, so the signal says the prompt is over and not that
    // something was saved; the speakers have to be checked separately.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(speakers(), (QStringList{"Ana", "S2", "Ana", "-", "S2", "S2"}));
}

} // namespace
} // namespace corvela
