// The installed launcher in a user's own desktop session, checked from outside the program:
// an unprivileged user with a home and a runtime folder of its own, an X server, that user's
// session bus (with the tray's watcher on it) and that user's PulseAudio with a microphone.
#include "platform/desktop/AppIdentity.h"

#include "InstalledFiles.h"
#include "PulseDaemon.h"
#include "WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <format>
#include <memory>
#include <optional>

namespace corvela {
namespace {

using test::runTool;
using test::ToolRun;
namespace fs = std::filesystem;

// The user the program runs as: nobody, who owns nothing of the test's.
constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;

// The tray host's side of the status-notifier protocol: the watcher that tray items register
// with (Qt offers a tray only while one is on the bus).
class TrayWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        // A path alone names an object of the caller.
        items_ << (service.startsWith(u'/') ? message().service() : service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QStringList items_;
};

fs::path madeFolder(const fs::path& path, fs::perms perms) {
    fs::create_directories(path);
    fs::permissions(path, perms);
    EXPECT_EQ(::chown(path.c_str(), kUid, kGid), 0) << path;
    return path;
}

class UserSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "running the program as another user needs root";
        }
        for (const char* tool : {"Xvfb", "dbus-daemon", "pulseaudio", "xwininfo", "xprop",
                                 "setpriv", "espeak-ng", "ffmpeg"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        ASSERT_TRUE(files.ok()) << files.log().toStdString();
        fs::permissions(base.path(), fs::perms::owner_all | fs::perms::others_exec);
        home = madeFolder(base.path() / "home", fs::perms::owner_all);
        runtime = madeFolder(base.path() / "runtime", fs::perms::owner_all);
        madeFolder(runtime / "pulse", fs::perms::owner_all);

        // No reset when the last client leaves (xwininfo's polls below): a server that resets
        // refuses a client that connects meanwhile, the program among them.
        xserver.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1600x1000x24")});
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return xserver.canReadLine(); }));
        display = QStringLiteral(":") + QString::fromLatin1(xserver.readLine()).trimmed();

        startBus();
        ASSERT_TRUE(pulse.start()) << "the user's PulseAudio did not start";

        watcherBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(busAddress(), QStringLiteral("tray-host")));
        ASSERT_TRUE(watcherBus->isConnected()) << watcherBus->lastError().message().toStdString();
        ASSERT_TRUE(watcherBus->registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                               QDBusConnection::ExportAllSlots |
                                                   QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(watcherBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    void TearDown() override {
        if (watcherBus) {
            if (const std::optional<uint> pid = programPid()) {
                ::kill(static_cast<pid_t>(*pid), SIGTERM);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !programPid(); }, 60'000))
                    << "SIGTERM did not end the program";
            }
            watcherBus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
        }
        pulse.stop();
        for (QProcess* process : {&program, &bus, &xserver}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(30'000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
    }

    QString busAddress() const {
        return QStringLiteral("unix:path=") + QString::fromStdString((runtime / "bus").string());
    }

    // What a login gives the user's processes, and nothing of the test's own.
    QStringList sessionEnvironment() const {
        return {QStringLiteral("HOME=") + QString::fromStdString(home.string()),
                QStringLiteral("XDG_RUNTIME_DIR=") + QString::fromStdString(runtime.string()),
                QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + busAddress(),
                QStringLiteral("DISPLAY=") + display, QStringLiteral("LANG=C.UTF-8"),
                QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
                // The sanitizers' settings of the test run (the program may be built with them).
                QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS"),
                QStringLiteral("LSAN_OPTIONS=") + qEnvironmentVariable("LSAN_OPTIONS"),
                QStringLiteral("UBSAN_OPTIONS=") + qEnvironmentVariable("UBSAN_OPTIONS")};
    }

    // `command` as the user, in the user's session.
    QStringList asUser(const QStringList& command) const {
        return QStringList{QStringLiteral("--reuid=%1").arg(kUid),
                           QStringLiteral("--regid=%1").arg(kGid), QStringLiteral("--clear-groups"),
                           QStringLiteral("env"), QStringLiteral("-i")} +
               sessionEnvironment() + command;
    }

    // The user's session bus, which starts installed services from the prefix as a desktop's
    // does from the XDG data folders. Any user may connect: the test is the tray's host.
    void startBus() {
        const fs::path config = base.path() / "session.conf";
        QFile file(QString::fromStdString(config.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(std::format("<busconfig><type>session</type><listen>unix:path={}</listen>"
                               "<servicedir>{}</servicedir><auth>EXTERNAL</auth>"
                               "<policy context=\"default\"><allow user=\"*\"/>"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                               // A desktop's session bus waits this long for a service it
                               // starts to take its name; the daemon's own default is 25 s.
                               "<limit name=\"service_start_timeout\">120000</limit>"
                               "</busconfig>\n",
                               (runtime / "bus").string(),
                               files.path(QStringLiteral("share/dbus-1/services")).toStdString())
                       .c_str());
        file.close();
        ::chmod(config.c_str(), 0644);
        bus.start(
            QStringLiteral("setpriv"),
            asUser({QStringLiteral("dbus-daemon"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address"),
                    QStringLiteral("--config-file=") + QString::fromStdString(config.string())}));
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return bus.canReadLine(); }))
            << bus.readAllStandardError().toStdString();
    }

    // The installed launcher as the user, until it ends.
    ToolRun launch(const QStringList& arguments) const {
        return runTool(QStringLiteral("setpriv"), asUser(QStringList{files.launcher()} + arguments),
                       QProcessEnvironment::systemEnvironment(), 180'000);
    }

    // The process that holds the application id on the user's bus.
    std::optional<uint> programPid() const {
        const QDBusReply<uint> pid =
            watcherBus->interface()->servicePid(QString::fromLatin1(AppIdentity::kAppId));
        return pid.isValid() ? std::optional(pid.value()) : std::nullopt;
    }

    QString x11(const QString& tool, const QStringList& arguments) const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        return runTool(tool, arguments, environment).out;
    }

    // The viewable top-level windows of the application id's X11 class, as the X server has
    // them: their ids and titles.
    QList<std::pair<QString, QString>> mappedWindows() const {
        const QRegularExpression line(
            QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\": \\(\"[^\"]*\" \"") +
                QRegularExpression::escape(QString::fromLatin1(AppIdentity::kAppId)) +
                QStringLiteral("\"\\)"),
            QRegularExpression::MultilineOption);
        QList<std::pair<QString, QString>> windows;
        auto found = line.globalMatch(x11(QStringLiteral("xwininfo"),
                                          {QStringLiteral("-root"), QStringLiteral("-children")}));
        while (found.hasNext()) {
            const QRegularExpressionMatch window = found.next();
            if (x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.captured(1)})
                    .contains(QStringLiteral("Map State: IsViewable"))) {
                windows.push_back({window.captured(1), window.captured(2)});
            }
        }
        return windows;
    }

    // A tray item's property, from the item itself; an error's text goes to `error`.
    QVariant trayProperty(const QString& item, const char* name, QString* error = nullptr) const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(name);
        // The program answers on its main thread, which its start may keep busy past a call's
        // default 25 s in the sanitized build under load.
        const QDBusMessage reply = watcherBus->call(get, QDBus::Block, 120'000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (error) {
                *error = reply.errorName() + u' ' + reply.errorMessage();
            }
            return {};
        }
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // The sizes of the tray icon's pixmaps that are whole and not all clear.
    QList<QSize> trayPixmaps(const QString& item, QString* error) const {
        QList<QSize> sizes;
        const QVariant value = trayProperty(item, "IconPixmap", error);
        if (!value.canConvert<QDBusArgument>()) {
            return sizes;
        }
        const QDBusArgument pixmaps = value.value<QDBusArgument>();
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray argb;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> argb;
            pixmaps.endStructure();
            bool drawn = false;
            for (qsizetype alpha = 0; alpha < argb.size(); alpha += 4) {
                drawn = drawn || argb[alpha] != 0;
            }
            if (width > 0 && height > 0 && argb.size() == qsizetype{width} * height * 4 && drawn) {
                sizes << QSize(width, height);
            }
        }
        pixmaps.endArray();
        return sizes;
    }

    test::InstalledFiles files;
    pelnor::test::TempDir base;
    fs::path home;
    fs::path runtime;
    QString display;
    QProcess xserver;
    QProcess bus;
    QProcess program;
    test::PulseDaemon pulse{
        (base.path() / "runtime" / "pulse").string(),
        std::format("setpriv --reuid={} --regid={} --clear-groups", kUid, kGid)};
    TrayWatcher watcher;
    std::unique_ptr<QDBusConnection> watcherBus;
};

// The loudest sample of an audio file, in dB below full scale, as FFmpeg decodes it.
std::optional<double> loudestDb(const QString& file) {
    const ToolRun decoded =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-i"), file, QStringLiteral("-af"),
                 QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
                 QStringLiteral("-")});
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("max_volume: (-?[0-9.]+) dB")).match(decoded.err);
    return found.hasMatch() ? std::optional(found.captured(1).toDouble()) : std::nullopt;
}

TEST_F(UserSession, TheLauncherShowsTheWindowAndTrayAndRecordsAMeetingIntoTheUsersFolders) {
    // The user keeps the recordings of meetings (off by default).
    const fs::path config = madeFolder(home / ".config", fs::perms::owner_all);
    madeFolder(config / "Pelnor", fs::perms::owner_all);
    QFile settings(QString::fromStdString((config / "Pelnor" / "Pelnor.json").string()));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("{\"keepRecording\": true}\n");
    settings.close();
    ASSERT_EQ(::chown(settings.fileName().toLocal8Bit().constData(), kUid, kGid), 0);

    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral("setpriv"), asUser({files.launcher()}));

    // The start window, mapped on the user's display under the application id's class and
    // titled with the product's name.
    QList<std::pair<QString, QString>> windows;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(windows = mappedWindows()).isEmpty(); }, 180'000))
        << x11(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
               .toStdString();
    EXPECT_EQ(windows.front().second, QString::fromLatin1(AppIdentity::kProductName));
    // The program that holds the name on the bus is the installed one, run as the user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return programPid().has_value(); }, 60'000));
    struct stat process{};
    ASSERT_EQ(
        ::stat(QStringLiteral("/proc/%1").arg(*programPid()).toLocal8Bit().constData(), &process),
        0);
    EXPECT_EQ(process.st_uid, kUid);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(*programPid())).symLinkTarget(),
              files.path(QStringLiteral("libexec/pelnor/pelnor")));

    // The tray item, registered with the watcher, with an icon that has pixels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 60'000));
    const QString item = watcher.items().front();
    QString error;
    EXPECT_EQ(trayProperty(item, "Id", &error).toString(), QString::fromLatin1(AppIdentity::kAppId))
        << error.toStdString();
    EXPECT_FALSE(trayPixmaps(item, &error).isEmpty())
        << "the tray icon is empty " << error.toStdString();

    // A meeting from the terminal, heard through the user's microphone, once the program has
    // started up (until then an action answers that it is still starting).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return launch({QStringLiteral("pause")}).err.trimmed() ==
                   QStringLiteral("No session is running.");
        },
        180'000));
    const ToolRun started = launch({QStringLiteral("start"), QStringLiteral("Weekly")});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    EXPECT_EQ(started.out.trimmed(), QStringLiteral("Session started, filed in Weekly"));
    const fs::path speech = base.path() / "speech.wav";
    ASSERT_EQ(runTool(QStringLiteral("espeak-ng"),
                      {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                       QStringLiteral("150"), QStringLiteral("-w"),
                       QString::fromStdString(speech.string()),
                       QStringLiteral("The meeting will start at nine tomorrow morning. Please "
                                      "bring the budget report.")})
                  .exitCode,
              0);
    ::chmod(speech.c_str(), 0644);
    ASSERT_EQ(pulse.run("paplay -d micsink '" + speech.string() + "'"), 0);
    const ToolRun ended = launch({QStringLiteral("end")});
    ASSERT_EQ(ended.exitCode, 0) << ended.err.toStdString();
    EXPECT_EQ(ended.out.trimmed(), QStringLiteral("Session ended and saved"));

    // The record and its recording, in the user's XDG data folder.
    const QString project =
        QString::fromStdString((home / ".local/share/Pelnor/kb/Weekly").string());
    const auto saved = [&](const QString& pattern) {
        QDirIterator found(project, {pattern}, QDir::Files, QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !saved(QStringLiteral("*.md")).isEmpty() &&
                   !saved(QStringLiteral("*.m4a")).isEmpty();
        },
        120'000))
        << "nothing saved in " << project.toStdString();
    // The recording holds the speech played into the microphone, not silence.
    const std::optional<double> loudest = loudestDb(saved(QStringLiteral("*.m4a")));
    ASSERT_TRUE(loudest.has_value());
    EXPECT_GT(*loudest, -30.0);

    // Everything the program wrote belongs to the user.
    QDirIterator written(QString::fromStdString(home.string()),
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    int entries = 0;
    while (written.hasNext()) {
        const QString path = written.next();
        struct stat entry{};
        ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &entry), 0) << path.toStdString();
        EXPECT_EQ(entry.st_uid, kUid) << path.toStdString();
        ++entries;
    }
    EXPECT_GT(entries, 3);
}

TEST_F(UserSession, AFirstLaunchOpensTheFileItIsGiven) {
    // A recording the desktop hands the program when none runs, as a file manager's "open with".
    const fs::path talk = base.path() / "talk.wav";
    ASSERT_EQ(runTool(QStringLiteral("espeak-ng"),
                      {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"),
                       QString::fromStdString(talk.string()),
                       QStringLiteral("The budget is due on Friday.")})
                  .exitCode,
              0);
    ::chmod(talk.c_str(), 0644);
    ASSERT_FALSE(programPid());

    program.start(QStringLiteral("setpriv"),
                  asUser({files.launcher(), QString::fromStdString(talk.string())}));
    // The program's log, in the user's state folder.
    const QString log =
        QString::fromStdString((home / ".local/state/Pelnor/logs/native.log").string());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) &&
                   file.readAll().contains("[import] open: talk.wav");
        },
        180'000))
        << log.toStdString();
}

TEST_F(UserSession, AnActionStartsTheProgramThroughTheBusWhenNoneRuns) {
    ASSERT_FALSE(programPid());
    // The bus starts the installed launcher from its service file; the program then answers.
    // Its answer is the program's own (it may still be starting), not that none runs.
    const ToolRun paused = launch({QStringLiteral("pause")});
    EXPECT_EQ(paused.exitCode, 1);
    EXPECT_TRUE(QStringList({QStringLiteral("No session is running."),
                             QStringLiteral("Corvela is still starting. Try again in a moment.")})
                    .contains(paused.err.trimmed()))
        << paused.err.toStdString();
    ASSERT_TRUE(programPid());
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(*programPid())).symLinkTarget(),
              files.path(QStringLiteral("libexec/pelnor/pelnor")));
}

} // namespace
} // namespace corvela

#include "UserSessionTest.moc"
