/*
 * Gives the whole test program a temporary home with its own configuration, data, state and temp
 * folders, and one QApplication living in it. The variables are set before the application is
 * built, and the helpers below hand out folders and the log text from that home.
 */
#include "ShellTestHome.h"

#include "settings/AppLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvela::test {
namespace {

class ShellTestHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/pelnor-shell-XXXXXX";
        // mkdtemp() writes the real name into the array, which therefore cannot be a constant.
        home() = QString::fromLocal8Bit(mkdtemp(pattern));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            const QString path = home() + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        }
        qputenv("HOME", home().toLocal8Bit());
        // QApplication keeps references to these, so they must outlive SetUp().
        static int argc = 1;
        static char name[] = "test_shell";
        static char* argv[] = {name, nullptr};
        // The scenes' windows and menus need a GUI application; no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // Pending log lines are written out while their folder still exists.
        flushLogFile();
        app_.reset();
        QDir(home()).removeRecursively();
    }
    static QString& home() {
        static QString path;
        return path;
    }

private:
    std::unique_ptr<QApplication> app_;
};

// Registered before main() runs; GoogleTest takes ownership and deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ShellTestHomeEnvironment);

} // namespace

QString shellTestHome() {
    return ShellTestHomeEnvironment::home();
}

QString freshFolder(const QString& name) {
    const QString path = shellTestHome() + QLatin1Char('/') + name + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

QString loggedText() {
    // Without the flush, lines still waiting to be written would be missing.
    flushLogFile();
    QFile file(nativeLogFileURL().toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace corvela::test
