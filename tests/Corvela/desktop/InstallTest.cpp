/*
 * Checks a fresh install from outside, with the files and tools a desktop would use. Each test
 * gets its own fixture object, so the build is installed anew for it before its body runs. One
 * test looks for the installed files and hands them to the desktop's validators. The other reads
 * the entry, the service file and the launcher, then runs the launcher to see what starts. Both
 * build the expected paths from the application id, so the id and the installed file names must
 * change together.
 */
#include "platform/desktop/AppIdentity.h"
#include "settings/LicensesDocument.h"

#include "InstalledFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::runTool;

// A file that can't be opened reads as empty text, so a missing file fails the checks on its
// content instead of stopping the test here.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A desktop entry's keys by "group/key", read as the desktop reads them (";" is no comment).
QHash<QString, QString> desktopEntry(const QString& path) {
    // Keys before the first group header are stored as "/key". A key repeated in a group keeps its
    // last value.
    QHash<QString, QString> keys;
    QString group;
    for (const QString& line : readAll(path).split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Drops both brackets: "[Desktop Entry]" has 15 characters, so mid(1, 13) leaves
            // "Desktop Entry".
            group = line.mid(1, line.size() - 2);
        } else if (const qsizetype equals = line.indexOf(u'='); equals > 0) {
            // Splits at the first "=", so a value may hold more of them. "Icon=x" under [Desktop
            // Entry] becomes "Desktop Entry/Icon" with the value "x". Spaces around the sign are
            // kept, and a line that starts with "=" is dropped.
            keys.insert(group + u'/' + line.left(equals), line.mid(equals + 1));
        }
    }
    return keys;
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // rely on the tools and on a complete install.
        for (const char* tool : {"desktop-file-validate", "appstreamcli", "update-mime-database"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        ASSERT_TRUE(files.ok()) << files.log().toStdString();
    }

    // Constructed with the fixture, before SetUp: the install has already run when the tools are
    // looked up, even if the test is then skipped.
    test::InstalledFiles files;
};

TEST_F(Installed, TheDesktopsFilesAreNamedByTheApplicationIdAndPassItsValidators) {
    const QString id = QString::fromLatin1(AppIdentity::kAppId);
    const QString entry = files.path("share/applications/" + id + ".desktop");
    const QString metainfo = files.path("share/metainfo/" + id + ".metainfo.xml");
    for (const QString& path :
         {entry, metainfo, files.path("share/icons/hicolor/scalable/apps/" + id + ".svg"),
          files.path("share/dbus-1/services/" + id + ".service"),
          files.path("share/mime/packages/" + id + ".xml"), files.launcher()}) {
        // Not fatal, so one run names each missing file.
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(files.launcher()).isExecutable());

    const test::ToolRun desktop = runTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out.toStdString() << desktop.err.toStdString();
    // Hints are fine; a warning or an error is not.
    EXPECT_FALSE(desktop.out.contains(QStringLiteral("error")) ||
                 desktop.out.contains(QStringLiteral("warning")))
        << desktop.out.toStdString();
    // The program has no web page of its own: that is the only finding allowed.
    const test::ToolRun appstream =
        runTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 QStringLiteral("--override=url-homepage-missing=info"), metainfo});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out.toStdString() << appstream.err.toStdString();

    // The MIME type of meeting packages is one the desktop's database takes in.
    const test::ToolRun mime =
        runTool(QStringLiteral("update-mime-database"), {files.path(QStringLiteral("share/mime"))});
    EXPECT_EQ(mime.exitCode, 0) << mime.err.toStdString();
    // The database tool writes an XML file for a type it accepts, so this check has to follow the
    // run above.
    EXPECT_TRUE(QFileInfo::exists(files.path("share/mime/application/x-corvela-meeting.xml")));
}

TEST_F(Installed, TheEntryTheServiceFileAndTheLauncherAllStartTheInstalledProgram) {
    const QString id = QString::fromLatin1(AppIdentity::kAppId);
    const QHash<QString, QString> entry =
        desktopEntry(files.path("share/applications/" + id + ".desktop"));
    // "%F" is where the desktop puts the files to open; the rest must be the launcher's absolute
    // path in this prefix.
    EXPECT_EQ(entry.value("Desktop Entry/Exec"), files.launcher() + " %F");
    EXPECT_EQ(entry.value("Desktop Entry/StartupWMClass"), id);
    EXPECT_EQ(entry.value("Desktop Entry/Icon"), id);
    EXPECT_EQ(entry.value("Desktop Entry/Name"), QString::fromLatin1(AppIdentity::kProductName));
    // The closing ";" belongs to the list value, and the parser above keeps it.
    EXPECT_EQ(entry.value("Desktop Entry/MimeType"), "application/x-corvela-meeting;");
    EXPECT_EQ(entry.value("Desktop Action start/Exec"), files.launcher() + " start");
    EXPECT_EQ(entry.value("Desktop Action end/Exec"), files.launcher() + " end");

    const QString service = readAll(files.path("share/dbus-1/services/" + id + ".service"));
    // The line breaks on both sides make this match a whole line, so a longer name that merely
    // contains the id doesn't pass.
    EXPECT_TRUE(service.contains("\nName=" + id + "\n")) << service.toStdString();
    EXPECT_TRUE(service.contains("\nExec=" + files.launcher() + "\n")) << service.toStdString();

    // The launcher runs the program installed beside it, not one from elsewhere.
    EXPECT_TRUE(readAll(files.launcher()).contains(files.path("libexec/pelnor/pelnor")));
    const test::ToolRun version = runTool(files.launcher(), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Corvela "))) << version.out.toStdString();
    const test::ToolRun help = runTool(files.launcher(), {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: pelnor"))) << help.out.toStdString();
    // The installed program finds its licences in the prefix's data folder.
    EXPECT_NE(LicensesDocument::licensesText(files.path(QStringLiteral("libexec/pelnor"))),
              QStringLiteral("THIRD_PARTY.md missing"));
    // A misspelt action must be refused with exit code 2 and quoted in the error output, not taken
    // as a request to start.
    const test::ToolRun refused = runTool(files.launcher(), {QStringLiteral("strat")});
    EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("\"strat\""))) << refused.err.toStdString();
}

} // namespace
} // namespace corvela
