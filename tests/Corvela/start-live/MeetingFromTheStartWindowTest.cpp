/*
 * Drives the program's real windows end to end with simulated clicks and keys: a meeting is
 * started from the start window, speech is played into a virtual microphone, and the end form then
 * saves or discards it. The free helpers find items by object name in the visual tree and click
 * them at their centre, and nearly every effect is awaited by polling rather than assumed. The
 * fixture owns the delegate and the app built on it, and its shared walk to the end form serves
 * two of the tests. The third takes its own path, because it has to look at the readiness
 * checklist before the start. The outcomes are checked both in the windows and in the files on
 * disk.
 */
#include "shell/AppDelegate.h"
#include "shell/PelnorApp.h"

#include "audio/SessionRecorder.h"
#include "captions/screens/CaptionPanel.h"
#include "languages/L10n.h"
#include "recognition/CaptionModel.h"
#include "recognition/ClassicTranscriber.h"
#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "records/screens/RecordExport.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "hub/http/ModelRegistry.h"

#include "LiveMeetingFixture.h"
#include "WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

// The items of the window's scene named `name`, depth first.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    // The search goes on below a match, so items of the same name nested in one another are all
    // found, the outer one first.
    if (item->objectName() == name) {
        found.push_back(item);
    }
    for (QQuickItem* child : item->childItems()) {
        collect(child, name, found);
    }
}

QList<QQuickItem*> named(QQuickWindow* window, const QString& name) {
    QList<QQuickItem*> found;
    // Hidden items are in the list too; callers that care about visibility have to filter it, as
    // shownItem does.
    collect(window->contentItem(), name, found);
    return found;
}

// The one item of that name that shows; none while there is no such item.
QQuickItem* shownItem(QQuickWindow* window, const QString& name) {
    QQuickItem* shown = nullptr;
    for (QQuickItem* item : named(window, name)) {
        // An item's visibility takes its parents into account, so an item inside a hidden page
        // does not count. A second visible match makes the answer null rather than a guess between
        // the two, and a caller that polls goes on waiting until just one is left.
        if (item->isVisible()) {
            if (shown) {
                return nullptr;
            }
            shown = item;
        }
    }
    return shown;
}

// A left click at the centre of the one shown item `name`, as a user would: only on an item
// that is shown, enabled and inside its exposed window.
::testing::AssertionResult click(QQuickWindow* window, const QString& name) {
    if (!window || !waitUntil([&] { return window->isExposed(); })) {
        return ::testing::AssertionFailure() << "no window shows " << name.toStdString();
    }
    QQuickItem* item = nullptr;
    // The lambda assigns the item on each poll, so after a successful wait it holds the match from
    // the last one. The checks below use that same pointer and do not search again.
    if (!waitUntil([&] { return (item = shownItem(window, name)) != nullptr; })) {
        return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
    }
    if (!waitUntil([&] { return item->isEnabled(); })) {
        return ::testing::AssertionFailure() << name.toStdString() << " is disabled";
    }
    // The centre is mapped to scene coordinates, which the simulated click takes as its position
    // in the window. An item of 100 by 40 whose corner is at (20, 10) is clicked at (70, 30).
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // Size is tested apart from position: an item of zero size still has a centre, its own corner,
    // and that could well lie inside the window. An item scrolled out of the window fails the
    // second test.
    if (item->width() <= 0 || item->height() <= 0 ||
        !QRectF(QPointF(0, 0), window->size()).contains(point)) {
        return ::testing::AssertionFailure() << name.toStdString() << " cannot be clicked";
    }
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    // Lets the event loop run for a moment, so work the click has queued is mostly done before the
    // caller looks at the result. Slower effects still need a waitUntil of their own.
    QTest::qWait(50);
    return ::testing::AssertionSuccess();
}

void type(QQuickWindow* window, const QString& text) {
    for (const QChar ch : text) {
        // The character travels as the event's text while the key code stays unknown, so this
        // suits text fields but not shortcuts. The events go to whatever has the focus, so the
        // field must be clicked first.
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// The files of `folder` and below whose names end in one of `endings`.
QStringList filesIn(const QString& folder, const QStringList& endings) {
    QStringList found;
    // Paths come back with the folder in front, and a folder that does not exist gives an empty
    // list. Endings are compared with case, and a file that matches two of them would be listed
    // twice.
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        for (const QString& ending : endings) {
            if (file.endsWith(ending)) {
                found << file;
            }
        }
    }
    return found;
}

// The program's windows on the whole controller in a temporary home, on a sound server of the
// test's own whose microphone plays spoken English, with the classic recognizer of a fresh
// install. Two projects; the last one used is not the one the meeting goes into.
class MeetingFromTheStartWindow : public test::LiveMeetingFixture {
protected:
    // A microphone at the rate the recognizer hears.
    MeetingFromTheStartWindow() : LiveMeetingFixture(16'000) {}

    void SetUp() override {
        L10n::setLang(QStringLiteral("en"));
        LiveMeetingFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // looked for here before anything is built on top.
        if (HasFatalFailure()) {
            return;
        }
        speech = say("speech",
                     "Good morning everyone. The budget report is ready and the numbers look "
                     "good for the third quarter.",
                     "-v en-us -s 150");
        ASSERT_FALSE(speech.empty());

        Services services = LiveMeetingFixture::services(QStringLiteral("mic"));
        // Kept before the services are moved into the delegate, so the tests can go on reading and
        // writing the settings.
        settings = services.settings;
        settings->setValue("defaultLanguage", QStringLiteral("en"));
        // The languages the pills are to change.
        settings->setValue("language", QStringLiteral("ja-JP"));
        settings->setValue("targetLanguage", QStringLiteral("fr"));
        // The meetings go into Apollo, so a record that turns up there shows that the click on the
        // project counted and not this remembered value.
        settings->setValue("lastProject", QStringLiteral("Borealis"));
        delegate = std::make_unique<AppDelegate>(std::move(services));
        for (const char* project : {"Apollo", "Borealis"}) {
            // A result that tests true means the project was not created, hence ASSERT_FALSE.
            ASSERT_FALSE(engine().knowledge().createProject(QString::fromLatin1(project)));
        }
        engine().knowledge().refreshKnowledgeBase();
        // The app is handed a reference to the delegate, so the delegate must be built first and
        // destroyed last.
        app = std::make_unique<PelnorApp>(*delegate, false);
        ASSERT_NE(app->captionPanel(), nullptr);
        app->shown();
        ASSERT_TRUE(startWindow());
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the delegate may still
        // be null. A test that stopped halfway can also leave its session running, and it is ended
        // here.
        if (delegate && engine().eventActive()) {
            engine().endSession(std::nullopt);
        }
        if (delegate) {
            // Saving and a recognizer start may still be running, and both belong to the engine
            // about to go, so they are waited for first. An EXPECT is used so that the clean-up
            // below still happens after a timeout.
            EXPECT_TRUE(waitUntil([&] {
                return !engine().session().savingTask().running() &&
                       !engine().recognizer().lastStart().running();
            }));
        }
        // The app goes before the delegate it refers to, and both go before the base fixture takes
        // down what lies under them.
        app.reset();
        delegate.reset();
        LiveMeetingFixture::TearDown();
        // The language is set for the whole process, so the next test should find English again.
        L10n::setLang(QStringLiteral("en"));
    }

    Engine& engine() { return delegate->engine(); }
    QQuickWindow* startWindow() const { return app->window(QStringLiteral("start")); }
    // May be null before the form has first been opened, so waits for its first opening test the
    // pointer before asking for visibility.
    QQuickWindow* endWindow() const { return app->window(QStringLiteral("end")); }
    QQuickWindow* overlay() const { return app->captionPanel()->window(); }
    QString projectFolder(const QString& project) {
        return engine().knowledge().kbRoot() + u'/' + project;
    }
    QStringList records(const QString& project) {
        QStringList found;
        for (const QString& name :
             QDir(projectFolder(project)).entryList({QStringLiteral("*.md")}, QDir::Files)) {
            // Other markdown files in the project folder are not counted. The names come back
            // without their folder, the form RecordFiles::locate is given.
            if (RecordExport::isRecordFileName(name)) {
                found << name;
            }
        }
        return found;
    }

    // Through the start window: project Apollo, English speech, no translation, and a click
    // on the start button; then the speech plays into the microphone until the overlay shows
    // what the recognizer made of it, and the overlay's end button opens the end form.
    void meetUntilTheEndForm() {
        QQuickWindow* start = startWindow();
        // The ASSERTs in this helper end only the helper itself, so each caller must check
        // HasFatalFailure() before going on.
        ASSERT_TRUE(click(start, QStringLiteral("sidebar-project-Apollo")));
        ASSERT_TRUE(click(start, QStringLiteral("pill-source")));
        ASSERT_TRUE(click(start, QStringLiteral("source-en-US")));
        // The settings began with ja-JP and fr, so these values can only hold if the clicks on the
        // pills reached the engine.
        EXPECT_EQ(engine().language(), "en-US");
        ASSERT_TRUE(click(start, QStringLiteral("pill-target")));
        ASSERT_TRUE(click(start, QStringLiteral("target-off")));
        EXPECT_FALSE(engine().translateEnabled());
        ASSERT_TRUE(click(start, QStringLiteral("start-session")));
        ASSERT_TRUE(waitUntil([&] { return engine().eventActive(); }));
        EXPECT_EQ(engine().knowledge().targetProject(), "Apollo");
        // The start itself moves the remembered project on from Borealis to Apollo.
        EXPECT_EQ(settings->string("lastProject"), "Apollo");
        ASSERT_TRUE(waitUntil([&] { return !start->isVisible() && overlay()->isVisible(); }))
            << "the start window gives way to the captions";

        ASSERT_TRUE(listening(engine()));
        // The cast gives null for any other kind of transcriber, so a non-null result proves which
        // recognizer is at work.
        EXPECT_NE(
            std::dynamic_pointer_cast<ClassicTranscriber>(engine().recognizer().box().current()),
            nullptr);
        // The quotes keep the path whole if the command goes through a shell; the path itself must
        // not contain a single quote.
        ASSERT_TRUE(play(engine(), "paplay -d micsink '" + speech + "'"));
        ASSERT_TRUE(caughtUp(engine()));
        ASSERT_TRUE(waitUntil([&] {
            // Two lower-case letters side by side are enough, so the wait does not hang on which
            // words were recognized.
            QQuickItem* line = shownItem(overlay(), QStringLiteral("caption-text-0"));
            return line && line->property("text").toString().contains(
                               QRegularExpression(QStringLiteral("[a-z]{2}")));
        })) << "the overlay shows the first line";

        // The overlay's end button shows in whichever width the overlay has.
        QString end;
        for (const char* form : {"wide", "medium", "compact", "narrow"}) {
            const QString name = QStringLiteral("overlay-%1-end").arg(QString::fromLatin1(form));
            // Only a visible button counts, so buttons of the other layouts that exist but are
            // hidden are passed over. If none shows, the name stays empty and the ASSERT below
            // stops the helper.
            if (shownItem(overlay(), name)) {
                end = name;
            }
        }
        ASSERT_FALSE(end.isEmpty()) << "the overlay has an end button";
        ASSERT_TRUE(click(overlay(), end));
        ASSERT_TRUE(waitUntil([&] { return endWindow() && endWindow()->isVisible(); }));
        EXPECT_TRUE(engine().session().pausedForEnding());
        // The form opens before it is ready; its buttons are left alone until the preparing notice
        // is gone.
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem* preparing = shownItem(endWindow(), QStringLiteral("end-preparing"));
            return !preparing;
        }));
    }

    std::shared_ptr<Settings> settings;
    std::string speech;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<PelnorApp> app;
};

TEST_F(MeetingFromTheStartWindow, SavedWithATypedTitleTheRecordHoldsTheSpokenWords) {
    meetUntilTheEndForm();
    ASSERT_FALSE(HasFatalFailure());
    QQuickWindow* end = endWindow();
    // The texts are copied while the session is still open, to compare them with the record once
    // it has ended.
    std::vector<QString> shown;
    for (const auto& [id, text] : engine().captions().captions().archive) {
        shown.push_back(text);
    }
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(click(end, QStringLiteral("end-title")));
    // Selects whatever title the field already holds, so that the typing replaces it; otherwise
    // the exact comparison of the title below could fail.
    QTest::keyClick(end, Qt::Key_A, Qt::ControlModifier);
    type(end, QStringLiteral("Budget review"));
    ASSERT_TRUE(click(end, QStringLiteral("end-save")));
    ASSERT_TRUE(waitUntil([&] { return !engine().eventActive(); }));
    // The event can be over while the saving task still runs, so the files are read only after
    // both waits.
    ASSERT_TRUE(waitUntil([&] { return !engine().session().savingTask().running(); }));
    EXPECT_FALSE(end->isVisible());

    const QStringList saved = records(QStringLiteral("Apollo"));
    ASSERT_EQ(saved.size(), 1) << saved.join(u',').toStdString();
    EXPECT_TRUE(saved.front().contains(u"Budget review")) << saved.front().toStdString();
    EXPECT_TRUE(records(QStringLiteral("Borealis")).isEmpty());
    const auto files =
        RecordFiles::locate(engine().knowledge().kbRoot(), QStringLiteral("Apollo"), saved.front());
    ASSERT_TRUE(files);
    QFile json(files->json);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << files->json.toStdString();
    const auto record = TranscriptRecord::fromJson(json.readAll());
    ASSERT_TRUE(record) << record.error().toStdString();
    EXPECT_EQ(record->title, "Budget review");
    ASSERT_FALSE(record->lines.empty());
    // Every line the captions showed, as the recognizer heard it: which words PocketSphinx
    // makes of espeak-ng's voice depends on how its requests fell on a busy machine.
    ASSERT_EQ(record->lines.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(record->lines[i].text, shown[i]) << i;
        EXPECT_TRUE(shown[i].contains(QRegularExpression(QStringLiteral("[a-z]{3}"))))
            << shown[i].toStdString();
    }

    // The start window comes back with what became of the meeting.
    ASSERT_TRUE(waitUntil([&] { return startWindow()->isVisible(); }));
    EXPECT_FALSE(overlay()->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* summary = shownItem(startWindow(), QStringLiteral("last-event-summary-text"));
        return summary &&
               summary->property("text").toString().startsWith(u"Last session saved to Apollo: ");
    }));
}

TEST_F(MeetingFromTheStartWindow, KeepGoingListensAgainAndDiscardLeavesNothingBehind) {
    meetUntilTheEndForm();
    ASSERT_FALSE(HasFatalFailure());
    // Taken before the second playing, as the mark that newly heard speech has to pass.
    const std::size_t heard = engine().captions().captions().archive.size();
    ASSERT_TRUE(click(endWindow(), QStringLiteral("end-keep-going")));
    // These checks do not wait, so the click must have taken full effect by the time it returns.
    EXPECT_FALSE(endWindow()->isVisible());
    EXPECT_TRUE(engine().eventActive());
    EXPECT_FALSE(engine().session().pausedForEnding());
    EXPECT_TRUE(engine().asrEnabled());
    EXPECT_TRUE(overlay()->isVisible());
    // What is said now is heard.
    ASSERT_TRUE(play(engine(), "paplay -d micsink '" + speech + "'"));
    ASSERT_TRUE(waitUntil([&] {
        const CaptionModel& captions = engine().captions().captions();
        // Either sign will do: with 2 lines archived before, a third passes, and so does a line
        // still being recognized as soon as it has some text. The last line is read only while
        // partialActive is set.
        return captions.archive.size() > heard ||
               (captions.partialActive && !captions.lines.back().text.isEmpty());
    }));

    // Opens the end form through the delegate this time, not through the overlay's button.
    delegate->requestEnd();
    ASSERT_TRUE(waitUntil([&] { return endWindow()->isVisible(); }));
    ASSERT_TRUE(click(endWindow(), QStringLiteral("end-discard")));
    ASSERT_TRUE(waitUntil([&] { return !engine().eventActive(); }));
    ASSERT_TRUE(waitUntil([&] { return !engine().session().savingTask().running(); }));
    EXPECT_TRUE(waitUntil([&] { return startWindow()->isVisible(); }));
    EXPECT_TRUE(records(QStringLiteral("Apollo")).isEmpty());
    const QStringList audio{QStringLiteral(".pcm"), QStringLiteral(".m4a"), QStringLiteral(".wav")};
    // Discarding must remove the sound as well as the text, so both the project's folder and the
    // recording folder are searched with all their subfolders.
    EXPECT_TRUE(filesIn(projectFolder(QStringLiteral("Apollo")), audio).isEmpty());
    const QString recording = QString::fromStdString(SessionRecorder::recordingFolder().string());
    EXPECT_TRUE(filesIn(recording, audio).isEmpty())
        << filesIn(recording, audio).join(u',').toStdString();
}

// A first meeting with no network: the hub's address looks usable, but nothing answers there.
// Before the start the checklist names the missing speech model, its size and what to do;
// the session then captions with the classic recognizer, says so once, and the record keeps
// what was said.
TEST_F(MeetingFromTheStartWindow, OfflineTheClassicRecognizerCaptionsAndTheRecordKeepsTheWords) {
    quint16 closedPort = 0;
    {
        QTcpServer listener;
        // With no port given, the system picks a free one. The listener closes at the end of the
        // block, so connections to that port are then refused at once instead of running into a
        // long timeout.
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        closedPort = listener.serverPort();
    }
    pelnor::speech::ModelRegistry::setBaseURL("http://127.0.0.1:" + std::to_string(closedPort));

    QQuickWindow* start = startWindow();
    ASSERT_TRUE(click(start, QStringLiteral("sidebar-project-Apollo")));
    ASSERT_TRUE(click(start, QStringLiteral("pill-source")));
    ASSERT_TRUE(click(start, QStringLiteral("source-en-US")));
    ASSERT_TRUE(click(start, QStringLiteral("pill-target")));
    ASSERT_TRUE(click(start, QStringLiteral("target-off")));
    ASSERT_TRUE(click(start, QStringLiteral("pad-readiness")));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The row is kept outside the lambda because its other properties are read after the wait.
        row = shownItem(start, QStringLiteral("readiness-row-speech"));
        return row && row->property("text").toString().contains(u"cannot be downloaded");
    })) << "the checklist names the model that cannot be had; it has "
        <<
        [&] {
            // The message is put together only if the assertion fails, so it shows the checklist
            // as it stands at that moment.
            QStringList items;
            for (const auto& item : engine().readiness().readiness().items()) {
                items << item.id + u": " + item.text.text();
            }
            return items.join(u" | ").toStdString();
        }()
        << (engine().readiness().readiness().checking() ? " (checking)" : "");
    const QString said = row->property("text").toString();
    // The text is checked in pieces because the words after "The English" and the reason after the
    // colon are left open.
    EXPECT_TRUE(said.startsWith(u"The English") &&
                said.contains(u" speech model (~148 MB) cannot be downloaded: ") &&
                said.endsWith(u"Captions use PocketSphinx (classic) until it is there; connect "
                              u"to the network and retry"))
        << said.toStdString();
    EXPECT_EQ(row->property("stateName").toString(), "blocked");
    EXPECT_EQ(row->property("fixTitle").toString(), "Retry");
    // A blocked row for the speech model must not keep the meeting from starting.
    EXPECT_TRUE(engine().readiness().readiness().canStart()) << "the classic recognizer can start";

    ASSERT_TRUE(click(start, QStringLiteral("start-session")));
    ASSERT_TRUE(waitUntil([&] { return engine().eventActive(); }));
    ASSERT_TRUE(listening(engine()));
    EXPECT_NE(std::dynamic_pointer_cast<ClassicTranscriber>(engine().recognizer().box().current()),
              nullptr);
    EXPECT_TRUE(engine().recognizer().fellBack());
    // Falling back changes the recognizer in use but not the stored setting.
    EXPECT_EQ(settings->string("engine"), "apple") << "the user's choice stays";
    ASSERT_TRUE(play(engine(), "paplay -d micsink '" + speech + "'"));
    ASSERT_TRUE(caughtUp(engine()));
    int notes = 0;
    for (const auto& line : engine().captions().captions().lines) {
        // Each line that carries the note adds one, so a missing note gives 0 and a repeated one
        // gives 2 or more; both fail.
        notes += line.text.contains(u"captions use PocketSphinx (classic)") ? 1 : 0;
    }
    EXPECT_EQ(notes, 1) << "the captions say so once";

    delegate->requestEnd();
    ASSERT_TRUE(waitUntil([&] { return endWindow() && endWindow()->isVisible(); }));
    ASSERT_TRUE(
        waitUntil([&] { return !shownItem(endWindow(), QStringLiteral("end-preparing")); }));
    // The title is left as the form offers it, so the record is recognized below by being the only
    // one in Apollo.
    ASSERT_TRUE(click(endWindow(), QStringLiteral("end-save")));
    ASSERT_TRUE(waitUntil([&] { return !engine().eventActive(); }));
    ASSERT_TRUE(waitUntil([&] { return !engine().session().savingTask().running(); }));

    const QStringList saved = records(QStringLiteral("Apollo"));
    ASSERT_EQ(saved.size(), 1) << saved.join(u',').toStdString();
    const auto files =
        RecordFiles::locate(engine().knowledge().kbRoot(), QStringLiteral("Apollo"), saved.front());
    ASSERT_TRUE(files);
    QFile json(files->json);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << files->json.toStdString();
    const auto record = TranscriptRecord::fromJson(json.readAll());
    ASSERT_TRUE(record) << record.error().toStdString();
    // What PocketSphinx made of espeak-ng's voice: words, whichever they are.
    ASSERT_FALSE(record->lines.empty());
    for (const auto& line : record->lines) {
        EXPECT_TRUE(line.text.contains(QRegularExpression(QStringLiteral("[a-z]{3}"))))
            << line.text.toStdString();
    }
}

} // namespace
} // namespace corvela
