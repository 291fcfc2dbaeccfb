/*
 * Runs the end-of-session form against a controller whose session holds ten committed lines, and
 * checks what reaches the record files, the exports and the clipboard. SetUp starts the session
 * and commits the lines; load() then shows the form and waits out its preparation, and the tests
 * click, type and save from there. Two tests put an EndSession straight on the engine without a
 * screen, and the last two need no engine at all. Time is the home's clock, moved by hand, so a
 * test first advances it or runs out the sleeps and then waits for the result.
 */
#include "start/screens/EndSession.h"

#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "records/screens/RecordExport.h"
#include "session/Engine.h"

#include "ChatCompletionReply.h"
#include "ChosenProvider.h"
#include "FakeHttpServer.h"
#include "Screen.h"
#include "StartScreenHome.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using pelnor::test::waitUntil;
using test::Screen;

// The end-of-session form on the whole controller in a temporary home, a session running on
// gated recognizers and the sound server in memory; its lines are committed by the test.
class EndSessionView : public test::StartScreenHome {
protected:
    void SetUp() override {
        Services made = services();
        // The hook runs before the services are moved into the engine; after makeEngine it would
        // change nothing but an emptied object.
        withServices(made);
        makeEngine(std::move(made));
        ASSERT_TRUE(QCoro::waitFor(engine->startSession(QStringLiteral("Apollo"), false)));
        // The recognizer is listening before anything is said.
        ASSERT_TRUE(waitUntil([&] { return !recognizers->made.empty(); }));
        // The start task stays pending until the newest recognizer is opened, so the wait for it
        // has to come after this call.
        recognizers->made.back()->open();
        ASSERT_TRUE(waitUntil([&] { return !engine->recognizer().lastStart().running(); }));
        // A line every 5 s, so that the record has a timeline.
        for (int i = 0; i < 10; ++i) {
            // The clock moves before each commit, so item 0 falls 5 s after the loop begins, item
            // 3 at 20 s and item 9 at 50 s.
            home.clock->advance(5s);
            engine->captions().commitLine(QStringLiteral("We agreed on item %1").arg(i),
                                          std::nullopt, std::nullopt, 0, true, std::nullopt);
        }
        // The tests below count on exactly ten lines, so a lost or merged line stops them here and
        // not in a later check on a file.
        ASSERT_EQ(engine->captions().captions().archive.size(), 10u);
    }
    // What a fixture of its own adds to the controller's services.
    virtual void withServices(Services&) {}
    // Shows the form as its window does, and waits for the proposal.
    EndSession* load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Start"), QStringLiteral("EndSessionView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}});
        // GoogleTest's fatal assertions need a function returning void, so a failed load is
        // reported as null and the caller asserts on the result.
        if (!screen->ready()) {
            return nullptr;
        }
        auto* form = screen->root()->property("form").value<EndSession*>();
        EXPECT_TRUE(form);
        form->prepare();
        // Waits on the home's clock are run out at once, so preparing the form costs no real time;
        // the loop below then lets the pending work finish.
        home.runOutSleeps();
        EXPECT_TRUE(waitUntil([&] { return !form->preparing(); }));
        screen->settle();
        return form;
    }
    QString text(const QString& name) const {
        return screen->find(name)->property("text").toString();
    }
    // The record files of `project`.
    QStringList records(const QString& project) const {
        QStringList found;
        for (const QString& name : QDir(engine->knowledge().kbRoot() + u'/' + project)
                                       .entryList({QStringLiteral("*.md")}, QDir::Files)) {
            // Other Markdown files in the project's folder are passed over, so the counts in the
            // tests are of records alone.
            if (RecordExport::isRecordFileName(name)) {
                found << name;
            }
        }
        return found;
    }
    void switchLanguage(const QString& lang) {
        settings->setValue("defaultLanguage", lang);
        // Writing the setting is not enough: the engine takes up the new language when its
        // settings are applied.
        engine->applyAiSettings();
    }
    // Exports format `index` through the menu and the save panel into `target`.
    void exportThrough(int index, const QString& target) {
        // A fatal assertion leaves only this helper, not the test that called it, so the caller
        // goes on to its own checks of the target file.
        ASSERT_TRUE(screen->click("export-menu"));
        screen->settle();
        ASSERT_TRUE(screen->click(QStringLiteral("export-format-%1").arg(index)));
        screen->settle();
        QObject* panel = screen->root()->findChild<QObject*>(QStringLiteral("export-save-panel"));
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->property("visible").toBool()) << "the save panel opened";
        // selectedFile is a whole URL while pendingName() is a bare file name, hence the
        // comparison of the end only.
        EXPECT_TRUE(panel->property("selectedFile")
                        .toUrl()
                        .toString()
                        .endsWith(screen->root()->findChild<RecordExport*>()->pendingName()))
            << "the panel proposes the export's name";
        // What the panel hands over once the user picked the place.
        QMetaObject::invokeMethod(panel, "reject");
        // The target goes straight to saveTo(), so a path the panel itself could not offer can be
        // tried too. Only the URL is passed, so the exporter must still know the chosen format
        // after the panel was rejected.
        screen->root()->findChild<RecordExport*>()->saveTo(QUrl::fromLocalFile(target));
        screen->settle();
    }
};

// Follows one meeting from the filled form to the file on disk: the title and location typed
// through the window must come back out of the parsed transcript file.
TEST_F(EndSessionView, SaveWritesTheRecordWithTheTypedTitleIntoThePickedProject) {
    EndSession* form = load();
    ASSERT_TRUE(form);
    EXPECT_TRUE(engine->session().pausedForEnding()) << "listening paused while it shows";
    EXPECT_EQ(form->project(), "Apollo");
    EXPECT_EQ(screen->find("end-project")->property("displayText").toString(), "Apollo");
    EXPECT_TRUE(screen->find("end-copy")->isEnabled());
    EXPECT_FALSE(screen->find("end-preparing")->isVisible());
    // The callback lets the grab switch the interface language on the running engine, so the same
    // open form is pictured without being loaded again.
    screen->grab(QStringLiteral("start"), QStringLiteral("end-form"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // The spy is made before the first click, so its count covers everything the buttons below set
    // off.
    QSignalSpy done(form, &EndSession::done);
    ASSERT_TRUE(screen->click("end-title"));
    // Selecting all first makes the typing replace the proposed title; without it the new text
    // would be added to the old and the next check would fail.
    screen->key(Qt::Key_A, Qt::ControlModifier);
    screen->type(QStringLiteral("Budget review"));
    EXPECT_EQ(form->title(), "Budget review");
    ASSERT_TRUE(screen->click("end-location"));
    screen->type(QStringLiteral("Room 4"));

    ASSERT_TRUE(screen->click("end-save"));
    // The form is done and the event over as soon as the click returns, while the record may still
    // be being written. The files are therefore read only after the saving task has ended.
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(engine->eventActive());
    ASSERT_TRUE(waitUntil([&] { return !engine->session().savingTask().running(); }));
    const QStringList saved = records(QStringLiteral("Apollo"));
    ASSERT_EQ(saved.size(), 1) << saved.join(u',').toStdString();
    EXPECT_TRUE(saved.front().contains(u"Budget review")) << saved.front().toStdString();
    // The record's lines are in its transcript file; the document shows the notes.
    const auto files =
        RecordFiles::locate(engine->knowledge().kbRoot(), QStringLiteral("Apollo"), saved.front());
    // locate() turns the listed document name into the paths of the record's files; the transcript
    // is the one with the JSON in it.
    ASSERT_TRUE(files);
    QFile json(files->json);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << files->json.toStdString();
    const auto record = TranscriptRecord::fromJson(json.readAll());
    ASSERT_TRUE(record) << record.error().toStdString();
    EXPECT_EQ(record->title, "Budget review");
    EXPECT_EQ(record->location, "Room 4");
    ASSERT_EQ(record->lines.size(), 10u);
    EXPECT_EQ(record->lines[3].text, "We agreed on item 3");
    // This holds only because SetUp moved the clock between the lines.
    EXPECT_TRUE(record->isTimed());
}

TEST_F(EndSessionView, DiscardLeavesNoRecordAndKeepGoingListensAgain) {
    EndSession* form = load();
    ASSERT_TRUE(form);
    // One spy serves both ways out of the form: it stands at 1 after keeping on and at 2 after
    // discarding.
    QSignalSpy done(form, &EndSession::done);
    ASSERT_TRUE(screen->click("end-keep-going"));
    EXPECT_EQ(done.size(), 1);
    EXPECT_TRUE(engine->eventActive());
    EXPECT_FALSE(engine->session().pausedForEnding());
    EXPECT_TRUE(engine->asrEnabled()) << "listening again";

    // Shown again for the same meeting: what was typed stays, the project comes back.
    form->setTitle(QStringLiteral("Typed before"));
    // Unlike the title, the project and the start are set wrong on purpose here: prepare() must
    // put back the session's own project and the meeting's real start in place of 2020.
    form->setProject(QStringLiteral("Elsewhere"));
    form->setStartText(QStringLiteral("2020-01-01 10:00"));
    home.clock->advance(60s);
    form->prepare();
    home.runOutSleeps();
    ASSERT_TRUE(waitUntil([&] { return !form->preparing(); }));
    EXPECT_EQ(form->title(), "Typed before");
    EXPECT_EQ(form->project(), "Apollo");
    using std::chrono::milliseconds;
    // QDateTime holds whole milliseconds, so the session's time is cut to the same precision
    // before the two are compared.
    EXPECT_EQ(form->start().toStdSysMilliseconds(),
              std::chrono::time_point_cast<milliseconds>(engine->session().meetingStart()));
    EXPECT_EQ(form->end().toStdSysMilliseconds(),
              std::chrono::time_point_cast<milliseconds>(home.clock->wall()))
        << "the end is now on the program's clock";

    ASSERT_TRUE(screen->click("end-discard"));
    EXPECT_EQ(done.size(), 2);
    EXPECT_FALSE(engine->eventActive());
    // A discard is waited for like a save, so that a record written late would still be found by
    // the check below.
    ASSERT_TRUE(waitUntil([&] { return !engine->session().savingTask().running(); }));
    EXPECT_TRUE(records(QStringLiteral("Apollo")).isEmpty());
}

// A quit (the tray's Quit, a logout) while the form shows saves the meeting as it is named
// there, not under the default name.
TEST_F(EndSessionView, AQuitWhileTheFormShowsSavesWithWhatWasTypedIntoIt) {
    EndSession* form = load();
    ASSERT_TRUE(form);
    ASSERT_TRUE(screen->click("end-title"));
    screen->key(Qt::Key_A, Qt::ControlModifier);
    screen->type(QStringLiteral("Budget review"));
    ASSERT_TRUE(screen->click("end-location"));
    screen->type(QStringLiteral("Room 4"));
    // The project differs from the session's Apollo, so the folder the record lands in shows
    // whether the form's choice or the session's was used.
    form->setProject(QStringLiteral("Hermes"));

    // Nothing is waited for after this call: the record has to be on disk when it returns, because
    // a program that is quitting has no later moment to finish it.
    engine->prepareToQuit();
    EXPECT_FALSE(engine->eventActive());
    EXPECT_TRUE(records(QStringLiteral("Apollo")).isEmpty());
    const QStringList saved = records(QStringLiteral("Hermes"));
    ASSERT_EQ(saved.size(), 1) << saved.join(u',').toStdString();
    const auto files =
        RecordFiles::locate(engine->knowledge().kbRoot(), QStringLiteral("Hermes"), saved.front());
    ASSERT_TRUE(files);
    QFile json(files->json);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << files->json.toStdString();
    const auto record = TranscriptRecord::fromJson(json.readAll());
    ASSERT_TRUE(record) << record.error().toStdString();
    EXPECT_EQ(record->title, "Budget review");
    EXPECT_EQ(record->location, "Room 4");
    EXPECT_EQ(record->lines.size(), 10u);
}

// Where the desktop has no file-chooser portal the save panel is Qt's own (as offscreen): its
// name field shows the export's proposed name, which is saved in the folder the panel shows;
// the name before the extension is selected, so typing renames it and keeps the format.
TEST_F(EndSessionView, TheSavePanelShowsTheProposedNameAndSavesUnderIt) {
    EndSession* form = load();
    ASSERT_TRUE(form);
    form->setTitle(QStringLiteral("Budget review"));
    screen->window()->resize(screen->window()->width(), 640);
    const QString folder = home.path("exports");
    ASSERT_TRUE(QDir().mkpath(folder));
    QObject* panel = screen->root()->findChild<QObject*>(QStringLiteral("export-save-panel"));
    ASSERT_TRUE(panel);
    // Set ahead of the first opening, so that accepting the panel writes into the temporary home.
    panel->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    const auto* exporter = screen->root()->findChild<RecordExport*>();
    ASSERT_TRUE(exporter);

    // The PDF under the name proposed, then the Markdown: the panel, made once, shows the new
    // proposal in place of the name it held.
    for (const auto& [index, typed] : {std::pair{4, ""}, std::pair{0, "Renamed"}}) {
        // The index picks the menu's format, 4 for PDF and 0 for Markdown. An empty typed text
        // leaves the proposed name alone, the other one is keyed over it.
        ASSERT_TRUE(screen->click("export-menu"));
        ASSERT_TRUE(screen->click(QStringLiteral("export-format-%1").arg(index)));
        ASSERT_TRUE(panel->property("visible").toBool()) << index;
        // The field lives in the dialog and not in the form, so it is searched for outside the
        // screen's own items, by the object name Qt's dialog gives it.
        QQuickItem* field = screen->findOutside(
            [](const QQuickItem* item) { return item->objectName() == u"fileNameTextField"; });
        ASSERT_TRUE(field) << index << ": Qt's own save panel shows";
        QQuickWindow* dialog = field->window();
        const QString proposed = exporter->pendingName();
        ASSERT_TRUE(proposed.endsWith(index == 4 ? u".pdf" : u".md")) << proposed.toStdString();
        // On the second pass this catches a panel that still shows the PDF's name from the first.
        EXPECT_EQ(field->property("text").toString().toStdString(), proposed.toStdString());
        if (index == 4) {
            screen->grab(dialog, QStringLiteral("start"), QStringLiteral("end-export-save-panel"),
                         [this](const QString& lang) { switchLanguage(lang); });
        }
        // The characters go to the dialog's window, each as the text of a key event, since the
        // field being edited belongs to that window.
        for (const QChar ch : QString::fromUtf8(typed)) {
            QTest::sendKeyEvent(QTest::Click, dialog, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        // With only the part before the extension selected, typing Renamed gives Renamed.md. If
        // the whole name were selected the field would read Renamed, and the comparison would
        // fail.
        const QString name = *typed ? QString::fromUtf8(typed) + QStringLiteral(".md") : proposed;
        EXPECT_EQ(field->property("text").toString().toStdString(), name.toStdString());

        // The button is picked out by its type, its label and its being visible, among the items
        // outside the form.
        ASSERT_TRUE(screen->click(screen->findOutside([](const QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->isVisible() &&
                   item->property("text").toString() == u"Save";
        })));
        EXPECT_FALSE(panel->property("visible").toBool()) << index << ": accepted";
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // A PDF is known by its opening signature, because its text need not be readable in the
        // raw bytes; the Markdown can be searched for a spoken line.
        EXPECT_TRUE(index == 4 ? bytes.startsWith("%PDF") : bytes.contains("item 4"))
            << name.toStdString();
    }
}

// The form over a language model on loopback that holds every answer back until the test
// ends: the title proposal takes its whole 25 s.
class EndSessionProposing : public EndSessionView {
protected:
    void withServices(Services& made) override {
        // The route is set up before the engine exists, so the first request the engine makes
        // already meets the held answer.
        server.on("POST", "/v1/chat/completions",
                  [this](const pelnor::test::FakeHttpServer::Request& request) {
                      std::unique_lock lock(mutex);
                      // Ends when TearDown sets the flag, or after 30 s, so that a test that went
                      // wrong cannot block the server for good. The limit lies above the 25 s the
                      // title may take.
                      released.wait_for(lock, 30s, [this] { return release; });
                      // With exceptions turned off, a body that is not JSON parses to a discarded
                      // value. It is no object, so the reply is then made as a plain one and not
                      // as a stream.
                      const auto body = nlohmann::json::parse(request.body, nullptr, false);
                      return pelnor::test::chatCompletionReply("## Title: 「Held back」。",
                                                               body.is_object() &&
                                                                   body.value("stream", false));
                  });
        test::chooseProvider(made, {.endpoint = test::openAiEndpoint(server)});
    }
    void TearDown() override {
        {
            // The flag is set under the lock, so a handler cannot read it as false and then go to
            // sleep past the notification.
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        // The lines' corrections were held back too: their answers come home before the
        // engine goes, or their tasks would be left waiting for good.
        EXPECT_TRUE(waitUntil([&] { return engine->correction().running() == 0; }));
        EndSessionView::TearDown();
    }

    pelnor::test::FakeHttpServer server;
    std::mutex mutex;
    std::condition_variable released;
    // Read and written under the mutex. It is never set back, so a request that comes in during
    // the teardown is answered at once.
    bool release = false;
};

// The title may take up to 25 s to be proposed; an end the user sets meanwhile is kept, and
// one left alone becomes the time the proposal came.
TEST_F(EndSessionProposing, AnEndSetWhileTheTitleIsProposedStays) {
    EndSession form;
    form.setEngine(engine.get());
    // The same form is used twice. In the second pass the end must follow the clock again, so an
    // end set in the first must not be carried over.
    for (const bool set : {true, false}) {
        form.prepare();
        ASSERT_TRUE(form.preparing());
        // Half an hour past the start is well away from the end now shown, as SetUp spent only 50
        // s on its lines; the check below makes sure that the two texts differ.
        const QString typed = EndSession::timeText(form.start().addSecs(30 * 60));
        const QString shown = form.endText();
        ASSERT_NE(typed, shown);
        if (set) {
            form.setEndText(typed);
        }
        // Times are shown to the minute, so a step of two minutes is certain to change the text,
        // where one of 30 s might not.
        home.clock->advance(2min);
        home.runOutSleeps();
        ASSERT_TRUE(waitUntil([&] { return !form.preparing(); }));
        const QString now = EndSession::timeText(QDateTime::fromStdTimePoint(
            std::chrono::time_point_cast<std::chrono::milliseconds>(home.clock->wall())));
        ASSERT_NE(now, shown);
        EXPECT_EQ(form.endText(), set ? typed : now) << (set ? "set by the user" : "left alone");
        form.disappeared();
    }
}

TEST_F(EndSessionView, CopyPutsTheTranscriptOnTheClipboardForAMoment) {
    EndSession* form = load();
    ASSERT_TRUE(form);
    ASSERT_TRUE(screen->click("end-copy"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"We agreed on item 9"));
    EXPECT_EQ(text("end-copy"), "Copied");
    // The label's return runs on the home's clock, so 1.6 s are stepped over and not waited for.
    home.clock->advance(1600ms);
    ASSERT_TRUE(waitUntil([&] { return !form->copied(); }));
    screen->settle();
    EXPECT_EQ(text("end-copy"), "Copy transcript");
}

TEST_F(EndSessionView, EachFormatIsExportedToTheChosenFolderAndAFailedSaveShowsItsError) {
    EndSession* form = load();
    ASSERT_TRUE(form);
    form->setTitle(QStringLiteral("Export check"));
    screen->window()->resize(screen->window()->width(), 640);
    const QString folder = home.path("exports");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The position in the list is the format's index in the export menu, so the order matters: 0
    // is Markdown, 2 is SRT and 4 is PDF.
    const QStringList names{"a.md", "a.txt", "a.srt", "a.vtt", "a.pdf"};
    for (int i = 0; i < names.size(); ++i) {
        exportThrough(i, folder + u'/' + names[i]);
        QFile file(folder + u'/' + names[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << names[i].toStdString();
        const QByteArray bytes = file.readAll();
        if (names[i].endsWith(u".pdf")) {
            EXPECT_TRUE(bytes.startsWith("%PDF"));
        } else {
            EXPECT_TRUE(bytes.contains("item 4")) << names[i].toStdString();
        }
    }
    // A name typed without the format's extension is saved with it, as the panel allows that
    // one type only.
    exportThrough(2, folder + u"/typed");
    // Format 2 is SRT, so typed must become typed.srt, and no second file may be left under the
    // bare name.
    EXPECT_FALSE(QFile::exists(folder + u"/typed"));
    QFile typed(folder + u"/typed.srt");
    ASSERT_TRUE(typed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(typed.readAll().contains("item 4"));

    // A folder that cannot be written: the error shows and the form stays.
    QFile blocker(home.path("not-a-folder"));
    // A plain file stands where the path needs a folder, so opening a.md below it fails whatever
    // rights the user running the test has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    exportThrough(0, home.path("not-a-folder") + QStringLiteral("/a.md"));
    QQuickItem* failure = screen->find("export-failure-text");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->property("text").toString().startsWith(u"Could not save to "));
    EXPECT_TRUE(engine->eventActive()) << "the form is still open on the session";
    // The error was made while the interface was English; each switch words it again, the
    // folder carried over as it is.
    const QString blocked = home.path("not-a-folder");
    // English comes last, so the message is worded anew in every step, and the interface ends up
    // in the language it started with.
    for (const auto& [lang, start] :
         {std::pair{"zh", "无法存到 "}, std::pair{"de", "Konnte nicht in "},
          std::pair{"en", "Could not save to "}}) {
        switchLanguage(QString::fromUtf8(lang));
        screen->settle();
        const QString shown = failure->property("text").toString();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(start)) && shown.contains(blocked))
            << lang << ": " << shown.toStdString();
        // German and English share OK, so only Chinese needs a label of its own.
        EXPECT_EQ(screen->find("export-failure-ok")->property("text").toString(),
                  QString::fromUtf8(std::string_view(lang) == "zh" ? "好" : "OK"))
            << lang << ": the button in the interface's language";
    }
    screen->grab(QStringLiteral("start"), QStringLiteral("end-export-failed"),
                 [this](const QString& lang) { switchLanguage(lang); });
}

TEST_F(EndSessionView, TheDraftKeepsWhatWasTypedAndTheCopiedRecordFallsBackToTheDefaultTitle) {
    EndSession form;
    form.setEngine(engine.get());
    EXPECT_TRUE(form.hasTranscript());
    form.setStartText(QStringLiteral("2026-03-04 09:30"));
    // The default title is made from the start set above, with the colon dropped: 09:30 becomes
    // 0930. The closing word is the same although the interface is English.
    const QString fallback = QStringLiteral("2026-03-04 0930 会议");
    // The record fields are what an export or a copy carries, savedLocation is what the draft
    // hands to the controller. Blanks count as no title but are kept as a location; only an empty
    // location becomes none.
    struct Case {
        const char* what;
        QString title;
        QString location;
        QString recordTitle;
        std::optional<QString> recordLocation;
        std::optional<QString> savedLocation;
    };
    const std::vector<Case> cases{
        {"all empty", "", "", fallback, std::nullopt, std::nullopt},
        {"blanks only", " \t ", "  ", fallback, "  ", "  "},
        {"as typed", " Weekly ", "Room 4", " Weekly ", "Room 4", "Room 4"},
    };
    for (const Case& c : cases) {
        form.setTitle(c.title);
        form.setLocation(c.location);
        const std::optional<TranscriptRecord> record = form.exportedRecord();
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->title, c.recordTitle) << c.what;
        EXPECT_EQ(record->location, c.recordLocation) << c.what;
        EXPECT_EQ(record->lines.size(), 10u) << c.what;
        // The draft keeps an empty or blank title as it is, whereas the exported record above has
        // already put the default in its place.
        const EndDraft draft = form.draft();
        EXPECT_EQ(draft.title, c.title) << c.what << ": saved as typed, the controller names it";
        EXPECT_EQ(draft.location, c.savedLocation) << c.what;
    }
}

TEST(EndSession, AProposalReplacesOnlyAnEmptyOrUntouchedSuggestedTitle) {
    // The suggestion is the title the form had filled in itself. A proposal wins if the title is
    // empty or still equal to it: Running gives way to Proposed, while Running! counts as typed
    // and stays.
    struct Case {
        const char* what;
        QString title;
        std::optional<QString> suggestion;
        std::optional<QString> proposal;
        QString expected;
    };
    const std::vector<Case> cases{
        {"empty", "", std::nullopt, "Proposed", "Proposed"},
        {"untouched suggestion", "Running", "Running", "Proposed", "Proposed"},
        {"typed over the suggestion", "Running!", "Running", "Proposed", "Running!"},
        {"typed, no suggestion", "Typed", std::nullopt, "Proposed", "Typed"},
        {"no proposal", "", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndSession::titleAfterProposal(c.title, c.suggestion, c.proposal), c.expected)
            << c.what;
    }
}

TEST(EndSession, TheTimesAreTypedToTheMinuteAndAnythingElseIsIgnored) {
    EndSession form;
    const QDateTime before = form.start();
    form.setStartText(QStringLiteral("2026-03-04 09:30"));
    EXPECT_EQ(form.startText(), "2026-03-04 09:30");
    // There is no month 13, so the text is refused as a whole and the start keeps its last valid
    // value.
    form.setStartText(QStringLiteral("2026-13-40 99:99"));
    EXPECT_EQ(form.startText(), "2026-03-04 09:30");
    // Shows that the first text really moved the start, and not merely the text shown for it.
    EXPECT_NE(form.start(), before);
}

} // namespace
} // namespace corvela
