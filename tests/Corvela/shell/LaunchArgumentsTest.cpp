#include "shell/launch/Demo.h"
#include "shell/launch/RunModes.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

QStringList launch(std::initializer_list<const char*> arguments) {
    QStringList list = {QStringLiteral("/usr/bin/pelnor")};
    for (const char* argument : arguments) {
        list.append(QString::fromUtf8(argument));
    }
    return list;
}

struct ReaderCase {
    const char* name;
    QStringList arguments;
    std::optional<QString> language;
    QString screen;
    int tab;
    std::optional<QString> render;
};

TEST(LaunchArguments, ReadersTakeTheArgumentAfterTheFirstExactFlag) {
    const std::optional<QString> none;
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Demo::language(c.arguments), c.language);
        EXPECT_EQ(Demo::screen(c.arguments), c.screen);
        EXPECT_EQ(Demo::tab(c.arguments), c.tab);
        EXPECT_EQ(Demo::renderArgument(c.arguments), c.render);
    }
}

struct RunModeCase {
    const char* name;
    QStringList arguments;
    bool underTests;
    bool unattended;
    bool side;
};

TEST(LaunchArguments, RunModesFollowTheRenderArgumentAndTheTestRunner) {
    const RunModeCase cases[] = {
        {"plain run", launch({}), false, false, false},
        {"demo only", launch({"-demo", "en"}), false, false, false},
        {"render run", launch({"-demoRender", "1"}), false, true, true},
        {"render value is any word", launch({"-demoRender", "-demo"}), false, true, true},
        {"render last: side run only", launch({"-demo", "-demoRender"}), false, false, true},
        {"under the tests", launch({}), true, true, true},
        {"under the tests with render last", launch({"-demoRender"}), true, true, true},
    };
    for (const RunModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
        if (c.underTests) {
            environment.insert(QString::fromLatin1(RunModes::kTestRunVariable), QString());
        }
        EXPECT_EQ(RunModes::isUnattendedRun(c.arguments, environment), c.unattended);
        EXPECT_EQ(RunModes::isSideRun(c.arguments, environment), c.side);
    }
}

TEST(LaunchArguments, TheProcessArgumentsStartWithTheProgram) {
    const QStringList arguments = Demo::processArguments();
    ASSERT_FALSE(arguments.isEmpty());
    EXPECT_TRUE(arguments.first().endsWith(QStringLiteral("/test_shell")))
        << arguments.first().toStdString();
    for (const QString& argument : arguments) {
        EXPECT_FALSE(argument.contains(QChar(0)));
    }
}

} // namespace
} // namespace corvela
