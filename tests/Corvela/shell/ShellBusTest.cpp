/*
 * Runs the real pelnor program as a child process against a controller living in this process,
 * joined by a private session bus, and checks exit codes, printed texts and the controller's
 * state. The fixture claims the bus name through ShellBus, so a child finds a running copy and
 * hands over its files or its terminal action. As this process is the server, waits for a child
 * must keep its event loop turning. Sound input, model replies and the clock are driven by the
 * tests. The last tests cover a bus without a running copy, and the rule for project names.
 */
#include "shell/ShellBus.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLineAction.h"
#include "shell/HotKeyAction.h"
#include "shell/PelnorApp.h"
#include "shell/ShortcutIntents.h"

#include "audio/AudioInputDevice.h"
#include "import/ImportPipeline.h"
#include "languages/L10n.h"
#include "platform/sound/FakeSoundServer.h"
#include "records/MeetingPackage.h"
#include "session/Engine.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/records/RecordsControl.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "PrivateSessionBus.h"
#include "QtTestFiles.h"
#include "SearchModelFile.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickWindow>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::GatedRecognizers;
using test::TempHome;

// What a run of the pelnor program printed and how it ended.
struct ProgramRun {
    // Stays -1 unless the program exits normally, so a run that hung, crashed or did not start
    // matches none of the codes 0, 1 and 2 that the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// The environment of the real pelnor program on the bus at `address`, with folders of its own
// under `home`.
QProcessEnvironment pelnorEnvironment(const TempHome& home, const QString& address) {
    // Starts from this process's own environment, so variables not replaced below reach the child
    // as they are.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The child's folders lie under "child", apart from those of the controller in this process,
    // so the settings and logs of the two do not mix.
    environment.insert(QStringLiteral("HOME"), home.path(QStringLiteral("child")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("child/data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path(QStringLiteral("child/state")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       home.path(QStringLiteral("child/config")));
    return environment;
}

// Runs the real pelnor program with `arguments` until it ends.
ProgramRun runPelnor(const TempHome& home, const QString& address, const QStringList& arguments) {
    QProcess child;
    child.setProcessEnvironment(pelnorEnvironment(home, address));
    child.start(QStringLiteral(PELNOR_PROGRAM), arguments);
    ProgramRun run;
    // Past the child's longest wait for an answer (an ask's, after a start), so that it can say
    // how its call ended, with two minutes more for the sanitized program's start under load.
    const int limitMs =
        CommandLineAction::kStartTimeoutMs + CommandLineAction::kAskTimeoutMs + 120'000;
    // Turns the event loop while waiting, because the bus calls of the child are answered in this
    // very process. A blocking waitForFinished() here would hold up the answer that the child
    // itself is waiting for.
    if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, limitMs)) {
        // The child must be gone before its QProcess is destroyed. What it had printed so far goes
        // into the error text, as the only hint at where it hung.
        child.kill();
        child.waitForFinished();
        run.err = QStringLiteral("still running after %1 s; it printed: ").arg(limitMs / 1000) +
                  QString::fromLocal8Bit(child.readAllStandardError());
        return run;
    }
    // A program that could not be started is also NotRunning, so the wait above ends at once for
    // it and this check tells the two cases apart.
    if (child.error() == QProcess::FailedToStart) {
        run.err = QStringLiteral("did not start: ") + child.errorString();
        return run;
    }
    // After a crash exitCode() means nothing, so -1 stands in for it.
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // Both streams are trimmed, so the tests compare texts without the final newline; white space
    // around an answer cannot be seen through this helper.
    run.out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    run.err = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    return run;
}

// A private session bus for the test program, the controller's delegate serving on it, and
// the real pelnor program run against it as a second launch or a terminal action.
class OnSessionBus : public test::OnPrivateSessionBus {
protected:
    // The order matters: the sound server and language are set before the delegate is built, and
    // the name is claimed last, when there is a controller to answer calls.
    void SetUp() override {
        OnPrivateSessionBus::SetUp();
        // A skip in the base class only returns from its own SetUp(), so it has to be asked for
        // here before the rest is built.
        if (IsSkipped()) {
            return;
        }
        // The expected texts in these tests are the English ones.
        L10n::setLang(QStringLiteral("en"));
        sound->setSources({{1, "usb", "USB Microphone", 16'000, 1, false}});
        sound->setDefaultSource("usb");
        AudioInputDevice::useServer(sound);
        Services services = home.services();
        // The fixture keeps its own share of the recognizers and the sound server, so that tests
        // can open a recognizer or take the sound server down after the services have moved into
        // the delegate.
        services.recognizers = recognizers;
        services.soundServer = sound;
        delegate = std::make_unique<AppDelegate>(std::move(services));
        app = std::make_unique<PelnorApp>(*delegate, false);
        app->shown();
        // The start window is put away first, so that finding it visible later shows that the
        // action under test brought it forward.
        app->dismissWindow(QStringLiteral("start"));
        bus = std::make_unique<ShellBus>(connectToBus(QStringLiteral("shell-test")), *delegate);
        ASSERT_TRUE(bus->claim());
    }
    // Takes things down in the reverse of their use: the bus object and the app both refer to the
    // delegate and go before it. The sound server is withdrawn last, once nothing built on it is
    // left. After a skipped SetUp() the pointers are null and the resets do nothing.
    void TearDown() override {
        bus.reset();
        OnPrivateSessionBus::TearDown();
        app.reset();
        delegate.reset();
        AudioInputDevice::useServer(nullptr);
    }

    // Runs the program with `arguments` while this process keeps serving the bus.
    ProgramRun pelnor(const QStringList& arguments) {
        return runPelnor(home, busAddress(), arguments);
    }

    ShortcutIntents::Answer endAfterQuit(int lines);

    // A window that the app does not have counts as not visible, so an expectation fails instead
    // of reading through null.
    bool visible(const char* id) const {
        const QQuickWindow* window = app->window(QString::fromLatin1(id));
        return window && window->isVisible();
    }

    // Declared first and so destroyed last, after the objects below that were given its services.
    TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<PelnorApp> app;
    std::unique_ptr<ShellBus> bus;
};

TEST_F(OnSessionBus, ASecondLaunchHandsOverItsFilesAndQuits) {
    const QString file = home.path(QStringLiteral("Interview.m4a"));
    QFile media(file);
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    // The content need not be playable: the test only looks at which file is prepared for import
    // and does not run the import.
    media.write("not really audio");
    media.close();

    const ProgramRun second = pelnor({file, QStringLiteral("-demoStore")});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The second copy writes to its own log under "child", while the "[import] open" line checked
    // below comes from the copy in this process.
    QFile secondLog(home.path(QStringLiteral("child/state/Pelnor/logs/native.log")));
    ASSERT_TRUE(secondLog.open(QIODevice::ReadOnly)) << secondLog.fileName().toStdString();
    // The pid in the message is that of this test program, since it holds the name on the bus.
    EXPECT_TRUE(QString::fromUtf8(secondLog.readAll())
                    .contains(QStringLiteral("[app] another copy is running (pid %1); handing "
                                             "over and quitting")
                                  .arg(QCoreApplication::applicationPid())));
    EXPECT_TRUE(home.hasLogLine("[import] open: Interview.m4a"));
    // The opened media file is prepared for import; the switch after it is no file.
    EXPECT_EQ(delegate->engine().importer().file(), QFileInfo(file).absoluteFilePath());
    // SetUp() dismissed this window, so only the hand-over can have shown it again.
    EXPECT_TRUE(visible("start")) << "the running copy comes forward";

    // A second copy while this one holds the name cannot take it.
    ShellBus other(connectToBus(QStringLiteral("shell-test-other")), *delegate);
    EXPECT_FALSE(other.claim());
}

TEST_F(OnSessionBus, MeetingPackagesOfASecondLaunchAreTakenInOneAfterTheOther) {
    QStringList packages;
    // One name has spaces and characters outside ASCII, which must survive the command line, the
    // bus and the file system.
    for (const QString& base : {QStringLiteral("2026-03-04 0930 周会"), QStringLiteral("Notes")}) {
        const auto package =
            MeetingPackage::pack(base, {{base + ".md", "# " + base.toUtf8() + "\n"}}, std::nullopt,
                                 home.path("shared/" + base), QDateTime::currentDateTime());
        ASSERT_TRUE(package.has_value());
        packages << *package;
    }
    const QString renamed = home.path(QStringLiteral("shared/Notes.CORVELA"));
    // The upper-case suffix checks that a package is recognised whatever the case of its ending.
    ASSERT_TRUE(QFile::rename(packages[1], renamed));

    const ProgramRun second = pelnor({packages[0], renamed});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    const QString project = delegate->engine().knowledge().targetProject();
    const QString folder = delegate->engine().knowledge().kbRoot() + u'/' + project;
    // Waits for both conditions: an idle task alone could be seen before the work began, and the
    // second log line alone could come while the task is still finishing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !delegate->packagesTask().running() &&
                   home.logLines("[share] received a meeting into").size() == 2;
        },
        60'000));
    EXPECT_TRUE(QFile::exists(folder + "/2026-03-04 0930 周会.md"));
    EXPECT_TRUE(QFile::exists(folder + "/Notes.md"));
    EXPECT_TRUE(QFile::exists(renamed)) << "the opened file stays where it was";
    EXPECT_TRUE(visible("start"));
}

TEST_F(OnSessionBus, TerminalActionsStartAndEndARealSession) {
    // Without this the controller is not ready, and each action would wait on the test's clock,
    // which nothing advances here.
    delegate->engine().start();
    struct Step {
        QStringList arguments;
        int exitCode;
        const char* answer; // on standard output for 0, standard error otherwise
        bool sessionAfter;
    };
    // The steps share one controller and depend on their order: each begins in the state that the
    // step before left in sessionAfter. So the second "start" is refused because the session in
    // "Weekly" still runs, and the same "pause" first pauses and then resumes. The white space
    // around " \tWeekly\t " is dropped, as the answer "filed in Weekly" shows. Code 1 stands for
    // an action that was refused, 2 for wrong usage.
    const Step steps[] = {
        {{"end"}, 1, "No session is running.", false},
        {{"pause"}, 1, "No session is running.", false},
        {{"start", "../Elsewhere"}, 1, "invalid file name / 文件名无效: ../Elsewhere", false},
        // With no project named and none used before: the default project, by its name.
        {{"start"}, 0, "Session started, filed in 默认", true},
        {{"end", "--discard"}, 0, "Session ended without saving", false},
        {{"start", " \tWeekly\t "}, 0, "Session started, filed in Weekly", true},
        {{"start", "Weekly"}, 1, "A session is already running.", true},
        {{"pause"}, 0, "Paused, microphone released", true},
        {{"pause"}, 0, "Listening again", true},
        {{"end", "--discard"}, 0, "Session ended without saving", false},
        {{"end", "--now"},
         2,
         "usage: pelnor start [PROJECT] | pelnor end [--discard] | pelnor pause | pelnor ask "
         "QUESTION",
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments.join(u' ').toStdString());
        const ProgramRun run = pelnor(step.arguments);
        EXPECT_EQ(run.exitCode, step.exitCode) << run.err.toStdString();
        // Only the stream that belongs to the exit code is compared: standard output after 0,
        // standard error otherwise.
        EXPECT_EQ(step.exitCode == 0 ? run.out : run.err, QString::fromUtf8(step.answer));
        EXPECT_EQ(delegate->engine().eventActive(), step.sessionAfter);
        // A start that worked has made a recognizer. It is opened by hand here, the newest being
        // the one of the session just started.
        if (step.exitCode == 0 && step.arguments.front() == u"start") {
            ASSERT_FALSE(recognizers->made.empty());
            recognizers->made.back()->open();
        }
    }
    EXPECT_TRUE(visible("start")) << "ending the session returns to the start window";
    // The start-up work begun by start() must be over before TearDown() destroys the delegate it
    // runs in.
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !delegate->engine().launchChain().running(); }));
}

// The settings were lost while the knowledge base stayed: with no project used before, a start
// without a project, from the terminal or by the hot key, files where the main window stands
// (the target project), not in the default project.
TEST_F(OnSessionBus, AStartWithNoProjectUsedBeforeFilesInTheTargetProject) {
    Engine& engine = delegate->engine();
    engine.start();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine.launchChain().running(); }));
    KnowledgeControl& knowledge = engine.knowledge();
    // An empty result means that the project was created; a value would be the error.
    ASSERT_EQ(knowledge.createProject("Budget"), std::nullopt);
    Settings& settings = *engine.services().settings;
    // The settings are gone; the knowledge base still searches the project last worked in.
    const auto forgetProjects = [&] {
        // Both remembered projects are removed, or the start would use one of them. The refresh
        // then makes the active project of the knowledge base the target, which the last check
        // confirms before anything is tested.
        settings.remove("lastProject");
        settings.remove("kbTargetProject");
        knowledge.kb()->set_active_projects({"Budget"});
        knowledge.refreshKnowledgeBase();
        ASSERT_EQ(knowledge.targetProject(), "Budget");
    };

    // An ASSERT inside the lambda only leaves the lambda; this wrapper makes its failure end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(forgetProjects());
    const ProgramRun run = pelnor({"start"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Session started, filed in Budget");
    // The start itself stores the project as the last one used. That is why the settings have to
    // be forgotten again before the hot key is tried.
    EXPECT_EQ(settings.string("lastProject"), "Budget");
    ASSERT_FALSE(recognizers->made.empty());
    recognizers->made.back()->open();
    ASSERT_EQ(pelnor({"end", "--discard"}).exitCode, 0);

    ASSERT_NO_FATAL_FAILURE(forgetProjects());
    // The terminal's start already left a recognizer in the list, so the hot key's own is
    // recognised by the list growing past this count, not by the list being non-empty.
    const std::size_t made = recognizers->made.size();
    // A hot key gives no answer to wait for, so its effect is watched through the controller's
    // state.
    delegate->handleHotKey(HotKeyAction::startStop);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return engine.eventActive(); }));
    EXPECT_EQ(settings.string("lastProject"), "Budget");
    // The session can be active before its recognizer exists, hence a second wait; back() would
    // otherwise still be the one from the first session.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return recognizers->made.size() > made; }));
    recognizers->made.back()->open();
    // With false the session ends without being saved, the same as "end --discard" on the
    // terminal.
    const ShortcutIntents::Answer ended = QCoro::waitFor(ShortcutIntents::endSession(false));
    ASSERT_TRUE(ended.has_value()) << ended.error().text.toStdString();
    EXPECT_EQ(*ended, "Session ended without saving");
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return !engine.isBusy() && !engine.launchChain().running(); }));
}

TEST_F(OnSessionBus, AStartThatCannotFileOrListenFailsAndLeavesNothingBehind) {
    Engine& engine = delegate->engine();
    engine.start();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine.launchChain().running(); }));
    // A known last project, so that a refused name which was stored after all would show.
    engine.services().settings->setValue("lastProject", "Weekly");
    const QDir root(engine.knowledge().kbRoot());
    // The folder's entries before the refused starts. An equal list afterwards shows that no
    // folder was made for a bad name.
    const QStringList before = root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // An octal escape takes at most three digits, so "\001ctl" is the character 1 followed by
    // "ctl". The other name has nothing but plain letters and is refused for its length of 300.
    for (const QString& name : {QStringLiteral("nul\001ctl"), QString(300, u'p')}) {
        SCOPED_TRACE(name.toStdString());
        const ProgramRun run = pelnor({"start", name});
        EXPECT_EQ(run.exitCode, 1);
        // The terminal gets the text in both languages, whereas the session's own summary further
        // down has only the interface language.
        EXPECT_EQ(run.err, "invalid file name / 文件名无效: " + name);
        EXPECT_FALSE(engine.eventActive());
        EXPECT_EQ(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(engine.services().settings->string("lastProject"), "Weekly");
    }

    // The controller refuses such a name from any caller, with the same text, shown in the
    // interface language.
    EXPECT_FALSE(QCoro::waitFor(engine.startSession(QString(300, u'p'), false)));
    EXPECT_EQ(engine.session().lastEventSummaryText(), "invalid file name: " + QString(300, u'p'));
    EXPECT_EQ(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // No input can be opened: the start is reported as failed and no session is left running.
    sound->setDown(SoundServer::Error{6, "Connection refused"});
    const ProgramRun deaf = pelnor({"start", "Weekly"});
    EXPECT_EQ(deaf.exitCode, 1);
    // Only the beginning is compared, since the rest is the reason given for the failing input.
    EXPECT_TRUE(deaf.err.startsWith("The session could not start (microphone permission?). "
                                    "cannot open audio input: "))
        << deaf.err.toStdString();
    EXPECT_FALSE(engine.eventActive());
    // The sound server is put back up before the remaining work is waited for.
    sound->setDown(std::nullopt);
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return !engine.isBusy() && !engine.launchChain().running(); }));
}

TEST_F(OnSessionBus, EndingFromTheTerminalSavesTheRecordInTheSessionsProject) {
    Engine& engine = delegate->engine();
    engine.start();
    const ProgramRun started = pelnor({"start", "Weekly"});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    ASSERT_FALSE(recognizers->made.empty());
    recognizers->made.back()->open();
    engine.captions().commitLine("We ship the harbour crane on Friday.", std::nullopt, std::nullopt,
                                 0, true, std::nullopt);
    engine.records().setEventLocation("Pier 4");

    // No calendar title: the title asked for at the end names the record.
    home.onDeviceModel->script({std::string("Harbour crane")});
    const ProgramRun ended = pelnor({"end"});
    EXPECT_EQ(ended.exitCode, 0) << ended.err.toStdString();
    EXPECT_EQ(ended.out, "Session ended and saved");
    const QDir folder(engine.knowledge().kbRoot() + "/Weekly");
    // The file name begins with a part that the test does not know, so it is matched by its
    // ending. The wait also covers the controller's remaining work, so that the record is complete
    // when it is read below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !engine.isBusy() && !folder.entryList({"* Harbour crane.md"}).isEmpty(); },
        60'000))
        << folder.entryList().join(u'|').toStdString();
    QFile record(folder.filePath(folder.entryList({"* Harbour crane.md"}).front()));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(record.readAll()).contains("Location: Pier 4"))
        << "the session's place goes into the record";
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine.launchChain().running(); }));
}

// A session of `lines` spoken lines in "Weekly", ended by the program's quit before an end
// from the terminal is served; that end's answer.
ShortcutIntents::Answer OnSessionBus::endAfterQuit(int lines) {
    Engine& engine = delegate->engine();
    engine.start();
    const ProgramRun started = pelnor({"start", "Weekly"});
    EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
    // An ASSERT cannot be used in a function that returns a value, so a start without a recognizer
    // is handed back as a failed answer, which neither caller accepts.
    if (recognizers->made.empty()) {
        return std::unexpected(IntentFailure::startFailed);
    }
    recognizers->made.back()->open();
    for (int line = 0; line < lines; ++line) {
        engine.captions().commitLine(QStringLiteral("The crane ships on day %1.").arg(line),
                                     std::nullopt, std::nullopt, line, true, std::nullopt);
    }
    // The quit deals with the session first. The end asked for next finds no running session and
    // has to answer with what the quit did to it.
    delegate->prepareForExit();
    return QCoro::waitFor(ShortcutIntents::endSession(true));
}

TEST_F(OnSessionBus, AnEndAfterTheQuitSavedTheSessionSaysItIsSaved) {
    // Exactly the least number of lines that a quit saves, so this is the lower edge of the saved
    // case.
    const ShortcutIntents::Answer answer = endAfterQuit(RecordsControl::kLeastSavedLines);
    ASSERT_TRUE(answer.has_value()) << answer.error().text.toStdString();
    EXPECT_EQ(*answer, "Session ended and saved");
    const QDir folder(delegate->engine().knowledge().kbRoot() + "/Weekly");
    // The file is waited for, as the answer alone does not prove that it is already on disk.
    EXPECT_TRUE(pelnor::test::waitUntil([&] { return !folder.entryList({"*.md"}).isEmpty(); }))
        << "the quit saved the record";
}

TEST_F(OnSessionBus, AnEndAfterTheQuitKeptTheSessionSaysTheNextStartRecoversIt) {
    // Too short to be saved at a quit: kept for the next launch.
    const ShortcutIntents::Answer answer = endAfterQuit(2);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().failure, IntentFailure::keptForRecovery);
    EXPECT_EQ(answer.error().text,
              "Corvela quit before the session could be saved; its next start recovers it.");
    // Over the bus a failure travels as a D-Bus error, and this name is what a caller there can
    // tell it by.
    EXPECT_EQ(ShellBus::errorName(answer.error().failure),
              "org.pelnor.Corvela.Error.KeptForRecovery");
}

// The project's folder on a small file system that is full: the terminal is told the record
// was not saved, with the reason, and the session is saved once there is room.
TEST_F(OnSessionBus, EndingOnAFullDiskSaysSoAndSavesOnceThereIsRoom) {
    Engine& engine = delegate->engine();
    engine.start();
    const ProgramRun started = pelnor({"start", "Weekly"});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    ASSERT_FALSE(recognizers->made.empty());
    recognizers->made.back()->open();
    const QString project = engine.knowledge().kbRoot() + "/Weekly";
    // Mounted over the project's folder only, with room for 1024 * 1024 = 1,048,576 bytes, so that
    // filling it leaves the rest of the test's home writable.
    test::SmallDisk disk(project, 1024 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no file system of our own can be mounted here: "
                     << disk.error().toStdString();
    }
    engine.captions().commitLine("We ship the harbour crane on Friday.", std::nullopt, std::nullopt,
                                 0, true, std::nullopt);
    // The disk is filled only after the line was committed, so the first write to fail is the
    // saving of the record. A result of 0 would mean that nothing was filled and the test would
    // prove nothing.
    ASSERT_GT(disk.fill(), 0u);

    home.onDeviceModel->script({std::string("Harbour crane")});
    const ProgramRun ended = pelnor({"end"});
    // The session has ended, yet the code is 1, so that a script does not take the record for
    // saved.
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "The session ended but could not be saved; it is kept and saved once "
                         "there is room. saving the meeting failed: No space left on device");
    // The failed attempt must not leave a partly written record under its final name.
    EXPECT_TRUE(QDir(project).entryList({"*.md"}).isEmpty());

    disk.free();
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        // The retry waits on the controller's clock, which moves only when the test advances it.
        // Each poll therefore moves it on by one whole interval, until an attempt made after the
        // disk was freed succeeds.
        home.clock->advance(RecordsControl::kRetryInterval);
        return !QDir(project).entryList({"* Harbour crane.md"}).isEmpty();
    })) << QDir(project).entryList().join(u'|').toStdString();
    // Once saved, the session is no longer kept, or it would be written again at a later retry.
    EXPECT_EQ(engine.records().unsavedSessions(), 0);
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return !engine.isBusy() && !engine.launchChain().running(); }));
}

TEST_F(OnSessionBus, AskAnswersFromTheKnowledgeBaseWithoutASession) {
    // The note is written before the controller starts, so that it is there when the knowledge
    // base is first read.
    pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/2025-03-07 0905 Plan.md"),
                             "# Plan\n\n## 笔记 / Notes\n\nThe harbour crane ships on Friday.\n");
    delegate->engine().start();
    delegate->engine().knowledge().setTargetProject("Weekly");
    // One reply for each of the two questions, in order: the first carries text, the second
    // nothing but white space.
    home.onDeviceModel->script({std::string("  Friday.\n"), std::string(" \n ")});

    // The words of an unquoted question make one question; the answer is given unchanged.
    const ProgramRun answered = pelnor({"ask", "When", "does the crane ship?"});
    EXPECT_EQ(answered.exitCode, 0) << answered.err.toStdString();
    EXPECT_EQ(answered.out, "Friday.");
    ASSERT_EQ(delegate->engine().notes().qaItems().size(), 1u);
    EXPECT_EQ(delegate->engine().notes().qaItems()[0].question, "When does the crane ship?");
    EXPECT_FALSE(delegate->engine().eventActive());

    // Nothing found is an answer too: the controller's text, not a failure.
    const ProgramRun none = pelnor({"ask", "And the lighthouse?"});
    EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_TRUE(none.out.contains("Nothing relevant in the knowledge base"))
        << none.out.toStdString();

    // Blank words count as no question: " " and "" together are misuse just like a bare "ask", and
    // end with code 2 instead of reaching the controller.
    for (const QStringList& misuse : {QStringList{"ask"}, QStringList{"ask", " ", ""}}) {
        const ProgramRun run = pelnor(misuse);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("usage: ")) << run.err.toStdString();
    }
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !delegate->engine().launchChain().running(); }));
}

TEST_F(OnSessionBus, ActionsWaitForTheStartUpAndGiveUpAfterTwentyChecks) {
    // Not started: every check waits 100 ms on the controller's clock.
    bool done = false;
    ShortcutIntents::Answer answer;
    // The lambda takes pointers and captures nothing on purpose. The closure is a temporary that
    // is gone after this statement, while the coroutine goes on; parameters are copied into its
    // frame, but captures would be left dangling.
    auto waiting = [](bool* done, ShortcutIntents::Answer* answer) -> QCoro::Task<> {
        *answer = co_await ShortcutIntents::pauseResume();
        *done = true;
    }(&done, &answer);
    // Passes all checks but the last: for N checks it advances the clock N - 1 times. The final
    // one is passed separately below, so that the action can be seen still waiting just before it
    // gives up.
    for (int check = 1; check < ShortcutIntents::kReadyChecks; ++check) {
        // The clock may only be advanced once the action is asleep on it. Time that passes before
        // the sleep begins would not count towards it, and the loop would fall out of step with
        // the checks.
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() == 1; }));
        home.clock->advance(100ms);
    }
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() == 1; }));
    EXPECT_FALSE(done);
    home.clock->advance(100ms);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return done; }));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().failure, IntentFailure::notReady);
    EXPECT_EQ(answer.error().text, "Corvela is still starting. Try again in a moment.");

    // A controller that finishes its start-up within the checks is used.
    done = false;
    auto second = [](bool* done, ShortcutIntents::Answer* answer) -> QCoro::Task<> {
        *answer = co_await ShortcutIntents::pauseResume();
        *done = true;
    }(&done, &answer);
    // The action is asleep after its first failed check. Starting the controller now and then
    // waking the action makes the next check succeed.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() == 1; }));
    delegate->engine().start();
    home.clock->advance(100ms);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return done; }));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().failure, IntentFailure::noSession) << "ready, and no session runs";
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !delegate->engine().launchChain().running(); }));
}

TEST_F(OnSessionBus, ATerminalActionAsksAgainWhileTheProgramIsStillStarting) {
    QProcess child;
    child.setProcessEnvironment(pelnorEnvironment(home, busAddress()));
    // Started directly, not through pelnor(), which would return only when the child has ended.
    // The test has to advance the clock while the child waits for its answer.
    child.start(QStringLiteral(PELNOR_PROGRAM), {QStringLiteral("pause")});
    // The first call gives up after its checks: the program is still starting.
    for (int check = 0; check < ShortcutIntents::kReadyChecks; ++check) {
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() == 1; }));
        home.clock->advance(100ms);
    }
    // The call made again finds the controller started.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() == 1; }));
    // Started while the second call sleeps, so its next check finds the controller ready and the
    // child gets a real answer: there is no session to pause.
    delegate->engine().start();
    home.clock->advance(100ms);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return child.state() == QProcess::NotRunning; }));
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(child.readAllStandardError()).trimmed(),
              "No session is running.");
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !delegate->engine().launchChain().running(); }));
}

// No copy runs and the bus has no service file that starts one, as from the checkout.
class WithoutAServiceFile : public test::OnPrivateSessionBus {};

TEST_F(WithoutAServiceFile, ATerminalActionStartsTheProgramWhichOutlivesIt) {
    TempHome home;
    QDBusConnection& bus = connectToBus(QStringLiteral("no-service"));
    const QString name = QString::fromLatin1(ShellBus::kService);
    // Stops the started program however the test ends, which is why it is set up before the first
    // run. That program is no child of this test, so its pid is asked of the bus. If nobody holds
    // the name the reply is not valid and nothing is killed. The references stay good because bus
    // and name are declared earlier and so outlive this object.
    struct Stop {
        QDBusConnection& bus;
        const QString& name;
        ~Stop() {
            const QDBusReply<uint> pid = bus.interface()->servicePid(name);
            if (pid.isValid()) {
                ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
                EXPECT_TRUE(pelnor::test::waitUntil([&] {
                    return !bus.interface()->isServiceRegistered(name).value();
                })) << "the started program ends on SIGTERM";
            }
        }
    } stop{bus, name};

    const ProgramRun paused = runPelnor(home, busAddress(), {"pause"});
    // The code is 1 because there is no session, not because the program was missing: the text
    // below can only come from a controller that is up.
    EXPECT_EQ(paused.exitCode, 1) << paused.err.toStdString();
    EXPECT_EQ(paused.err, "No session is running.") << "answered by the program it started";
    EXPECT_TRUE(bus.interface()->isServiceRegistered(name).value())
        << "the program outlives the action that started it";

    // The running copy answers the next action without a second start.
    const QDBusReply<uint> first = bus.interface()->servicePid(name);
    const ProgramRun again = runPelnor(home, busAddress(), {"end"});
    EXPECT_EQ(again.err, "No session is running.");
    // The same pid as before shows that the second action was answered by the copy already
    // running, not by a fresh one that took over the name.
    EXPECT_EQ(bus.interface()->servicePid(name).value(), first.value());
}

TEST(ProjectNames, OnlyOneFolderNameIsAProject) {
    // The empty name is accepted because it stands for no project named. Dots are fine inside a
    // name or at its end, though not at its beginning.
    for (const char* good : {"", "Weekly", "产品评审", "a.b", "Q3 review."}) {
        EXPECT_TRUE(ShortcutIntents::isProjectName(QString::fromUtf8(good))) << good;
    }
    // These would lead out of the knowledge base folder, into a deeper one, or to a hidden one.
    for (const char* bad : {".", "..", "a/b", "/abs", "../up", ".hidden", "a\\b"}) {
        EXPECT_FALSE(ShortcutIntents::isProjectName(QString::fromUtf8(bad))) << bad;
    }
    // A null character cannot be passed in a program's arguments, so it is tested here and not
    // through the terminal. 256 letters are one more than the 255 bytes that common Linux file
    // systems allow for a name.
    for (const QString& bad :
         {QStringLiteral("nul") + QChar(u'\0'), QStringLiteral("nul\001ctl"), QString(256, u'p')}) {
        EXPECT_FALSE(ShortcutIntents::isProjectName(bad)) << bad.toStdString();
    }
}

} // namespace
} // namespace corvela
