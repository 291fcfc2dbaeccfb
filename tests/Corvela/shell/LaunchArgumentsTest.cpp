/*
 * Tables of argument lists are run through the Demo, RunModes and LaunchArguments functions inside
 * the test process, while exit codes, printed text and written files are checked by starting the
 * built program as a child. The in-process checks work on lists whose first entry is the program's
 * path, which launch() puts there. Launches that may write files go through runProgram() with a
 * temporary home, so the tests can look at the settings and the render folder once the child has
 * ended. Launches that should only print an answer go through program(), which has a much shorter
 * time limit.
 */
#include "shell/LaunchArguments.h"
#include "launch/Demo.h"
#include "launch/RunModes.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

QStringList launch(std::initializer_list<const char*> arguments) {
    // Stands for the program's own path, as in a real argument list. runProgram() cuts it off
    // again, because QProcess adds the program name itself.
    QStringList list = {QStringLiteral("/usr/bin/pelnor")};
    for (const char* argument : arguments) {
        list.append(QString::fromUtf8(argument));
    }
    return list;
}

struct ReaderCase {
    const char* name;
    QStringList arguments;
    // Empty when there is no `-demo` at all, which differs from a `-demo` without a language: that
    // one reads as "zh".
    std::optional<QString> language;
    QString screen;
    // 0 is both the default and the result for text that is no number, so the two cannot be told
    // apart here.
    int tab;
    // The word as it was given, not a yes or no; empty when the flag is missing or comes last.
    std::optional<QString> render;
};

// Each reader searches the list by itself, so one word can count twice: in `-demoScreen -demoTab
// 2` the screen is "-demoTab" and the tab is still 2. The language is more careful, as `-demo
// -demoRender 1` gives "zh" and not "-demoRender".
TEST(LaunchArguments, ReadersTakeTheArgumentAfterTheFirstExactFlag) {
    const std::optional<QString> none;
    // The tab rows pin a strict number: a sign before digits is accepted, but a sign alone, a
    // leading blank or an empty word gives 0. 99999999999 is above 2147483647, the largest 32-bit
    // int, and gives 0 too instead of a wrapped value.
    const ReaderCase cases[] = {
        {"no arguments", launch({}), none, "session", 0, none},
        {"demo last", launch({"-demo"}), "zh", "session", 0, none},
        {"demo before a flag", launch({"-demo", "-demoRender", "1"}), "zh", "session", 0, "1"},
        {"demo ja", launch({"-demo", "ja"}), "ja", "session", 0, none},
        {"demo twice", launch({"-demo", "en", "-demo", "ja"}), "en", "session", 0, none},
        {"flag case counts", launch({"-Demo", "en", "-demotab", "3"}), none, "session", 0, none},
        {"tab 3", launch({"-demoTab", "3"}), none, "session", 3, none},
        {"tab +2", launch({"-demoTab", "+2"}), none, "session", 2, none},
        {"tab -4", launch({"-demoTab", "-4"}), none, "session", -4, none},
        {"tab two", launch({"-demoTab", "two"}), none, "session", 0, none},
        {"tab empty", launch({"-demoTab", ""}), none, "session", 0, none},
        {"tab blanks", launch({"-demoTab", " 3"}), none, "session", 0, none},
        {"tab sign alone", launch({"-demoTab", "+"}), none, "session", 0, none},
        {"tab out of range", launch({"-demoTab", "99999999999"}), none, "session", 0, none},
        {"tab last", launch({"-demoTab"}), none, "session", 0, none},
        {"screen", launch({"-demoScreen", "main"}), none, "main", 0, none},
        {"screen takes a flag", launch({"-demoScreen", "-demoTab", "2"}), none, "-demoTab", 2,
         none},
        {"screen last", launch({"-demoScreen"}), none, "session", 0, none},
        {"render any word", launch({"-demoRender", "yes"}), none, "session", 0, "yes"},
        {"render last", launch({"-demo", "en", "-demoRender"}), "en", "session", 0, none},
    };
    for (const ReaderCase& c : cases) {
        // Puts the row's name into a failure message. The checks are EXPECTs, so one wrong row
        // does not hide the rows after it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Demo::language(c.arguments), c.language);
        EXPECT_EQ(Demo::screen(c.arguments), c.screen);
        EXPECT_EQ(Demo::tab(c.arguments), c.tab);
        EXPECT_EQ(Demo::renderArgument(c.arguments), c.render);
    }
}

struct ProgramRun {
    // -1 stands for every run without a normal exit: not started, killed after the time limit, or
    // crashed. A normal exit on Unix gives 0 to 255, so the two cannot be confused.
    int exitCode = -1;
    QString out;
    QString err;
};

// The program, offscreen, in the home `home` (its XDG folders below it).
ProgramRun runProgram(const QTemporaryDir& home, std::initializer_list<const char*> arguments) {
    QProcess program;
    // The child keeps the rest of the test's environment, such as search paths; only what decides
    // about folders, display and run mode is changed below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // HOME alone would not do: an XDG variable inherited from the user's session takes precedence
    // over it and would lead the child to the real folders.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath("state"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The presence of this variable makes a run count as unattended, as the run mode table below
    // shows. The child has to behave like an ordinary launch even when the test runner has set it.
    environment.remove(QString::fromLatin1(RunModes::kTestRunVariable));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PELNOR_PROGRAM), launch(arguments).mid(1));
    // A render run compiles and draws the demo's screens: about 20 s alone in the sanitized
    // build, 80 s with ten at once, and over two minutes once in a whole loaded test run.
    constexpr int limitMs = 360'000;
    // False means either that the time ran out or that the program never started, so the error is
    // looked at before anything is killed.
    if (!program.waitForFinished(limitMs)) {
        if (program.error() == QProcess::FailedToStart) {
            // Only the text is set; the exit code keeps its default of -1, which no test here
            // accepts.
            return {.err = QStringLiteral("did not start: ") + program.errorString()};
        }
        program.kill();
        // The second wait lets the killed process end before its QProcess is destroyed, and what
        // it had printed by then can still be read.
        program.waitForFinished();
        return {.err =
                    QStringLiteral("still running after %1 s; it printed: ").arg(limitMs / 1000) +
                    QString::fromLocal8Bit(program.readAllStandardError())};
    }
    // exitCode() has a meaning only after a normal exit, so a crash is turned into -1 here.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

TEST(LaunchArguments, OnlyTheTwoScreensThatCanBeShownAreAccepted) {
    // Without the flag, or with the flag as the last word, there is no value to refuse: the reader
    // falls back to "session".
    for (const auto& arguments : {launch({}), launch({"-demoScreen", "main"}),
                                  launch({"-demoScreen", "session"}), launch({"-demoScreen"})}) {
        EXPECT_EQ(Demo::screenRefusal(arguments), std::nullopt)
            << arguments.join(' ').toStdString();
    }
    // The names are compared exactly, so "Main" is refused for its capital. A following flag and
    // an empty word count as values too, and the message quotes them unchanged.
    for (const char* name : {"settings", "Main", "-demoTab", ""}) {
        EXPECT_EQ(Demo::screenRefusal(launch({"-demoScreen", name, "-demoTab", "1"})),
                  QStringLiteral("unknown -demoScreen value: ") + QString::fromUtf8(name) +
                      QStringLiteral(" (main or session)"))
            << name;
    }

    // The program says so and starts nothing: no window, no render folder.
    const QTemporaryDir home;
    // Everything but the screen is a valid render launch, so the refusal can only come from
    // "overlay".
    const ProgramRun run =
        runProgram(home, {"-demo", "en", "-demoRender", "1", "-demoScreen", "overlay"});
    EXPECT_EQ(run.exitCode, LaunchArguments::kRefusedExitCode);
    EXPECT_TRUE(run.err.contains(QStringLiteral("unknown -demoScreen value: overlay")))
        << run.err.toStdString();
    EXPECT_FALSE(QDir(home.filePath("data/Pelnor/demo-render")).exists());
}

// The user's settings hold a project of their own; the demo's sample, with its project, must
// not become the next real meeting's.
TEST(LaunchArguments, ARenderedDemoKeepsItsSettingsApartFromTheUsers) {
    const QTemporaryDir home;
    const QString userSettings = home.filePath("config/Pelnor/Pelnor.json");
    // QFile creates a missing file but not the folders above it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userSettings).path()));
    QFile file(userSettings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The same bytes are expected afterwards, so even a rewrite with equal values in another
    // layout would fail the test.
    const QByteArray mine = R"({"lastProject": "My own project", "targetLanguage": "de"})";
    file.write(mine);
    // Closing writes out the buffered bytes; the child must find the complete file when it starts.
    file.close();

    const ProgramRun run =
        runProgram(home, {"-demo", "en", "-demoRender", "1", "-demoScreen", "main"});
    // Ends the test on a failed run, since untouched settings prove nothing if the demo did not
    // run.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile after(userSettings);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), mine);
    // Comparing the contents would miss a second file put beside the user's, so the folder's whole
    // listing is checked as well.
    EXPECT_EQ(
        QDir(home.filePath("config/Pelnor")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("Pelnor.json")})
        << "the demo's settings live in a home of its own";
    // Shows that the render did take place and wrote to the user's data folder, although its
    // settings were kept elsewhere.
    EXPECT_EQ(QDir(home.filePath("data/Pelnor/demo-render")).entryList(QDir::Files).size(), 4);
}

struct RunModeCase {
    const char* name;
    QStringList arguments;
    // Whether the test runner's variable is in the environment handed to the functions.
    bool underTests;
    bool unattended;
    bool side;
    // Depends on the arguments alone: isKeptApart() is given no environment, so running under the
    // tests does not set it.
    bool apart;
};

// A bare `-demoRender` at the end makes a side run but neither an unattended nor a separate one;
// it needs a following word for those. `-demo` alone keeps a run apart without making it a side
// run.
TEST(LaunchArguments, RunModesFollowTheRenderArgumentAndTheTestRunner) {
    const RunModeCase cases[] = {
        {"plain run", launch({}), false, false, false, false},
        {"demo only", launch({"-demo", "en"}), false, false, false, true},
        {"render run", launch({"-demoRender", "1"}), false, true, true, true},
        {"render value is any word", launch({"-demoRender", "-demo"}), false, true, true, true},
        {"render last: side run only", launch({"-demoRender"}), false, false, true, false},
        {"demo, render last", launch({"-demo", "-demoRender"}), false, false, true, true},
        {"under the tests", launch({}), true, true, true, false},
        {"under the tests with render last", launch({"-demoRender"}), true, true, true, false},
    };
    for (const RunModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from nothing instead of copied from the system, because the real environment may
        // hold the test runner's variable and would upset the rows that expect it to be absent.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
        if (c.underTests) {
            environment.insert(QString::fromLatin1(RunModes::kTestRunVariable), QString());
        }
        EXPECT_EQ(RunModes::isUnattendedRun(c.arguments, environment), c.unattended);
        EXPECT_EQ(RunModes::isSideRun(c.arguments, environment), c.side);
        EXPECT_EQ(RunModes::isKeptApart(c.arguments), c.apart);
    }
}

TEST(LaunchArguments, TheProcessArgumentsStartWithTheProgram) {
    const QStringList arguments = Demo::processArguments();
    ASSERT_FALSE(arguments.isEmpty());
    EXPECT_TRUE(arguments.first().endsWith(QStringLiteral("/test_shell")))
        << arguments.first().toStdString();
    for (const QString& argument : arguments) {
        // An argument of a process cannot contain a NUL, so one found here would mean that the
        // list was split wrongly.
        EXPECT_FALSE(argument.contains(QChar(0)));
    }
}

TEST(LaunchArguments, WordsThatAreNoSwitchValueOrFileAreRefused) {
    const pelnor::test::TempDir folder;
    const QString package = QString::fromStdString((folder.path() / "Weekly.corvela").string());
    // Opening for writing is enough to create the file. It stays empty, so the word is accepted
    // without the file having any contents.
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = QString::fromStdString((folder.path() / "Gone.corvela").string());
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QString> refused; // the word named in the refusal
    };
    // Whether a word is accepted depends on what stands before it: "NO" passes after the precise
    // switch while "maybe" does not, and "xcb" and ":1" pass as values of Qt's options. "now" is
    // refused because `-demoStore` takes no value. An existing folder is refused like a missing
    // file.
    const Case cases[] = {
        {"nothing", launch({}), std::nullopt},
        {"demo with and without a language", launch({"-demo", "-demo", "en"}), std::nullopt},
        {"render run", launch({"-demo", "en", "-demoRender", "1", "-demoScreen", "main"}),
         std::nullopt},
        {"tab and store", launch({"-demoTab", "2", "-demoStore"}), std::nullopt},
        {"precise switch with and without a value",
         launch({"-allowPreciseOnSlowDevice", "NO", "-allowPreciseOnSlowDevice"}), std::nullopt},
        {"Qt's options",
         launch({"-platform", "xcb", "--display", ":1", "-style=Fusion", "--reverse",
                 "-qmljsdebugger=port:1234"}),
         std::nullopt},
        {"a file", QStringList{"/usr/bin/pelnor", package}, std::nullopt},
        {"a mistyped action", launch({"strat"}), "strat"},
        {"a missing file", QStringList{"/usr/bin/pelnor", package, missing}, missing},
        {"a folder", QStringList{"/usr/bin/pelnor", QString::fromStdString(folder.path())},
         QString::fromStdString(folder.path())},
        {"an unknown option", launch({"-demo", "en", "--fullscreen"}), "--fullscreen"},
        {"case counts", launch({"-Demo"}), "-Demo"},
        {"a word after a switch without a value", launch({"-demoStore", "now"}), "now"},
        {"a non-switch word after the precise switch",
         launch({"-allowPreciseOnSlowDevice", "maybe"}), "maybe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> refusal = LaunchArguments::refusal(c.arguments);
        // Has to be an ASSERT: once both sides agree, a refusal implies an expected word, and the
        // line below may dereference it.
        ASSERT_EQ(refusal.has_value(), c.refused.has_value()) << refusal.value_or("").toStdString();
        if (refusal) {
            // The quotes are part of the search, so the message has to name exactly this word and
            // not a longer one that contains it.
            EXPECT_TRUE(refusal->contains(u'"' + *c.refused + u'"')) << refusal->toStdString();
        }
    }
}

// The real program, on the offscreen platform of the tests: a launch that started the program
// instead of answering would not end by itself.
ProgramRun program(const QStringList& arguments) {
    // Unlike runProgram(), this passes on the test's environment unchanged, and the arguments come
    // without a leading program path.
    QProcess child;
    child.start(QStringLiteral(PELNOR_PROGRAM), arguments);
    ProgramRun run;
    if (!child.waitForFinished(30'000)) {
        child.kill();
        child.waitForFinished();
        // Still holds -1 and empty texts, so a launch that hangs or cannot start fails the
        // caller's exit code check.
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.out = QString::fromLocal8Bit(child.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(child.readAllStandardError());
    return run;
}

TEST(LaunchArguments, HelpPrintsTheUsageAndARefusedWordEndsTheLaunch) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ProgramRun run = program({QString::fromLatin1(help)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("usage: pelnor [FILE...]")))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("pelnor start [PROJECT]")));
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    // `-demo en` is valid by itself, which leaves "strat" as the only word to refuse.
    const ProgramRun refused =
        program({QStringLiteral("-demo"), QStringLiteral("en"), QStringLiteral("strat")});
    EXPECT_EQ(refused.exitCode, LaunchArguments::kRefusedExitCode);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    // trimmed() drops the line end, so the whole message can be compared.
    EXPECT_EQ(refused.err.trimmed(),
              QStringLiteral("pelnor: neither an action nor a file: \"strat\" (pelnor --help "
                             "lists what it understands)"));
}

} // namespace
} // namespace corvela
