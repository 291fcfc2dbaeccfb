// Demo and render runs of the real program beside a user's own data: closed by the overlay's
// close button or by Ctrl+C, they leave the user's folders, settings and AI provider as they
// found them, and their own throw-away home goes with them.
#include "launch/RunModes.h"
#include "platform/desktop/AppIdentity.h"

#include "FakeHttpServer.h"
#include "PrivateSessionBus.h"
#include "WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// Every file and folder below `root`, hidden ones too, with a digest of each file's bytes.
std::map<QString, QByteArray> tree(const QString& root) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray digest = "folder";
        if (QFileInfo(path).isFile()) {
            QFile file(path);
            digest = file.open(QIODevice::ReadOnly)
                         ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                         : QByteArray("unreadable");
        }
        entries[QDir(root).relativeFilePath(path)] = digest;
    }
    return entries;
}

// What changed between two trees, one line per path.
QString changes(const std::map<QString, QByteArray>& before,
                const std::map<QString, QByteArray>& after) {
    QStringList lines;
    for (const auto& [path, digest] : after) {
        const auto was = before.find(path);
        if (was == before.end()) {
            lines << QStringLiteral("new: ") + path;
        } else if (was->second != digest) {
            lines << QStringLiteral("changed: ") + path;
        }
    }
    for (const auto& [path, digest] : before) {
        if (!after.contains(path)) {
            lines << QStringLiteral("gone: ") + path;
        }
    }
    return lines.join(u'\n');
}

// A user with a project, a record in progress of their own and a local AI service set up (the
// fake server stands in for it), and a runtime folder of the session's.
class KeptApartRuns : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().isEmpty()) {
            GTEST_SKIP() << "no session bus could be started";
        }
        provider.fallback([](const pelnor::test::FakeHttpServer::Request&) {
            return pelnor::test::FakeHttpServer::Reply{.body = R"({"data":[{"id":"m"}]})"};
        });
        ASSERT_TRUE(QFile::setPermissions(runtime.path(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        write(QStringLiteral("config/Pelnor/Pelnor.json"),
              QStringLiteral(R"({"lastProject": "My own project", "apiProvider": "local",
                                 "apiBaseUrl": "%1/v1", "apiModel": "m", "apiVerified": true,
                                 "notesEnabled": true})")
                  .arg(QString::fromStdString(provider.url()))
                  .toUtf8());
        write(QStringLiteral("data/Pelnor/session-in-progress.json"), "{\"mine\": true}");
        write(QStringLiteral("Documents/Pelnor/My own project/notes.md"), "# Mine\n");
        before = tree(home.path());
    }

    void write(const QString& relative, const QByteArray& bytes) {
        const QString path = home.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath("state"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
        environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath("Documents"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // An ordinary user's run: the test runner's mark would make it a side run.
        environment.remove(QString::fromLatin1(RunModes::kTestRunVariable));
        return environment;
    }

    void start(const QStringList& arguments, const QProcessEnvironment& environment) {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(PELNOR_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    }

    // The log of the run's own home, once it holds `line`.
    ::testing::AssertionResult logged(const QString& line) const {
        const auto found = [&] {
            QDirIterator logs(runtime.path(), {QStringLiteral("native.log")},
                              QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (logs.hasNext()) {
                QFile file(logs.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(line.toUtf8())) {
                    return true;
                }
            }
            return false;
        };
        if (waitUntil(found, std::chrono::minutes(6))) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the run's own log never said " << line.toStdString();
    }

    // Waits for the program's end: a clean one, with its private home gone from the runtime
    // folder.
    ::testing::AssertionResult endedClean() {
        if (!program.waitForFinished(360'000)) {
            program.kill();
            program.waitForFinished();
            return ::testing::AssertionFailure() << "the program did not end";
        }
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
            return ::testing::AssertionFailure() << "it ended with " << program.exitCode();
        }
        const QStringList left =
            QDir(runtime.path())
                .entryList({QStringLiteral("pelnor-apart-*")}, QDir::AllEntries | QDir::Hidden);
        if (!left.isEmpty()) {
            // What is still there tells which part wrote after the folder's removal began.
            QStringList files;
            QDirIterator inside(runtime.path(),
                                QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
            while (inside.hasNext()) {
                files.append(QDir(runtime.path()).relativeFilePath(inside.next()));
            }
            return ::testing::AssertionFailure()
                   << "left in the runtime folder: " << files.join(u' ').toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // The user's home is as it was, apart from the render run's snapshots, and the AI
    // service heard nothing.
    void expectUntouched() {
        std::map<QString, QByteArray> after = tree(home.path());
        std::erase_if(after, [](const auto& entry) {
            return entry.first == u"data/Pelnor/demo-render" ||
                   entry.first.startsWith(u"data/Pelnor/demo-render/");
        });
        EXPECT_EQ(changes(before, after), QString()) << "in the user's home";
        EXPECT_TRUE(provider.requests().empty()) << provider.requests().front().path;
    }

    corvela::test::PrivateSessionBus bus;
    pelnor::test::FakeHttpServer provider;
    QTemporaryDir home;
    QTemporaryDir runtime;
    std::map<QString, QByteArray> before;
    QProcess program;
};

TEST_F(KeptApartRuns, CtrlCEndsTheDemoAndTheRenderRunWithoutTouchingTheUsersData) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("-demo"), QStringLiteral("en")},
          QStringList{QStringLiteral("-demo"), QStringLiteral("en"), QStringLiteral("-demoRender"),
                      QStringLiteral("1")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        start(arguments, environment());
        ASSERT_TRUE(logged(QStringLiteral("[demo] seeded en")));
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGINT), 0);
        ASSERT_TRUE(endedClean());
        expectUntouched();
    }
}

// On an X server, as a user sees it: the demo's captions show at once, and their close button
// ends the program.
TEST_F(KeptApartRuns, TheDemoShowsItsCaptionsAtOnceAndTheirCloseButtonEndsIt) {
    for (const char* tool : {"Xvfb", "xwininfo", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    QProcess xserver;
    // No reset when the last client leaves: a server that resets refuses a client that
    // connects meanwhile, and xwininfo and xdotool come and go while the demo starts.
    xserver.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1600x1000x24")});
    ASSERT_TRUE(waitUntil([&] { return xserver.canReadLine(); }));
    const QString display = QStringLiteral(":") + QString::fromLatin1(xserver.readLine()).trimmed();
    const auto x11 = [&](const QString& tool, const QStringList& arguments) {
        QProcess run;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        run.setProcessEnvironment(environment);
        run.start(tool, arguments);
        run.waitForFinished();
        return QString::fromLocal8Bit(run.readAllStandardOutput());
    };

    QProcessEnvironment environment = this->environment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    start({QStringLiteral("-demo"), QStringLiteral("en")}, environment);

    // The overlay: the program's one window that shows, as the X server has it.
    const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"[^\"]*\": \\(\"[^\"]*\" \"") +
            QRegularExpression::escape(QString::fromLatin1(AppIdentity::kAppId)) +
            QStringLiteral("\"\\)"),
        QRegularExpression::MultilineOption);
    QString overlay;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto found =
                line.globalMatch(x11(QStringLiteral("xwininfo"),
                                     {QStringLiteral("-root"), QStringLiteral("-children")}));
            while (found.hasNext()) {
                const QString id = found.next().captured(1);
                if (x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                        .contains(QStringLiteral("Map State: IsViewable"))) {
                    overlay = id;
                    return true;
                }
            }
            return false;
        },
        std::chrono::minutes(6)))
        << "no window of the demo shows";
    ASSERT_TRUE(logged(QStringLiteral("[demo] seeded en")));

    // The close button leads the overlay's toolbar, inside the card's 10-point padding.
    x11(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), overlay, QStringLiteral("22"),
         QStringLiteral("23"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(endedClean());
    expectUntouched();
    xserver.terminate();
    xserver.waitForFinished();
}

} // namespace
} // namespace corvela
