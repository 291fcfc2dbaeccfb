#include "TestHome.h"

#include "BackgroundWork.h"
#include "settings/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#ifdef PELNOR_TEST_HOME_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace corvela::test {
namespace {

// Points every folder of the application into a temporary home before the first test, and
// gives the program its Qt application object.
class TestHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/pelnor-test-XXXXXX";
        home() = QString::fromLocal8Bit(mkdtemp(pattern));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            const QString path = home() + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        }
        qputenv("HOME", home().toLocal8Bit());
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
#ifdef PELNOR_TEST_HOME_GUI
        // Windows and menus need a GUI application; no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc, argv);
#else
        app_ = std::make_unique<QCoreApplication>(argc, argv);
#endif
        // The program's plugins (playback, location), which it finds in its own folder.
        QCoreApplication::addLibraryPath(QStringLiteral(PELNOR_PLUGIN_DIR));
        // The program's log begins here, in the program's home, and stays there: a test that
        // points the variables at a home of its own must not take the log into a folder
        // that goes with it.
        logFile() = nativeLogFilePath();
        flushLogFile();
    }
    void TearDown() override {
        letBackgroundWorkEnd();
        flushLogFile();
        app_.reset();
        QDir(home()).removeRecursively();
    }
    static QString& home() {
        static QString path;
        return path;
    }
    static QString& logFile() {
        static QString path;
        return path;
    }

private:
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TestHomeEnvironment);

// Where the program's log stood when the running test began.
qint64& pageStart() {
    static qint64 offset = 0;
    return offset;
}

// Gives every test a clean page of the program's log, as if it ran alone.
class LogPage : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        flushLogFile();
        pageStart() = QFileInfo(TestHomeEnvironment::logFile()).size();
    }
};

[[maybe_unused]] const bool logPage = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogPage);
    return true;
}();

} // namespace

QString testHome() {
    return TestHomeEnvironment::home();
}

QString freshFolder(const QString& name) {
    const QString path = testHome() + QLatin1Char('/') + name + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

QString programLogFolder() {
    return QFileInfo(TestHomeEnvironment::logFile()).absolutePath();
}

QString loggedText() {
    flushLogFile();
    QFile file(TestHomeEnvironment::logFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A log that was rotated meanwhile begins again: all of the new file is this test's.
    if (file.size() >= pageStart()) {
        file.seek(pageStart());
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace corvela::test
