#include "launch/PrivateHome.h"

#include "runtime/UserFolders.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace corvela {
namespace {

void point(const char* variable, const QString& folder) {
    QDir().mkpath(folder);
    qputenv(variable, QFile::encodeName(folder));
}

} // namespace

PrivateHome::PrivateHome(const QString& parent, QString userDataHome)
    : folder_(parent + QStringLiteral("/pelnor-apart-XXXXXX")),
      userDataHome_(std::move(userDataHome)) {}

std::unique_ptr<PrivateHome> PrivateHome::enter() {
    // The runtime folder is the user's alone and emptied at logout, so a run that is killed
    // leaves nothing behind for long.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString parent =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    const QString userHome = QString::fromStdString(pelnor::UserFolders::home().string());
    std::unique_ptr<PrivateHome> home(
        new PrivateHome(parent, QString::fromStdString(pelnor::UserFolders::dataHome().string())));
    if (!home->folder_.isValid()) {
        return nullptr;
    }
    // Xlib finds the display's cookie in the home unless told where it is.
    if (qEnvironmentVariableIsEmpty("XAUTHORITY") &&
        QFileInfo::exists(userHome + QStringLiteral("/.Xauthority"))) {
        qputenv("XAUTHORITY", QFile::encodeName(userHome + QStringLiteral("/.Xauthority")));
    }
    const QString root = home->path();
    point("HOME", root);
    point("XDG_DATA_HOME", root + QStringLiteral("/.local/share"));
    point("XDG_CONFIG_HOME", root + QStringLiteral("/.config"));
    point("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
    point("XDG_STATE_HOME", root + QStringLiteral("/.local/state"));
    point("XDG_DOCUMENTS_DIR", root + QStringLiteral("/Documents"));
    // The caches of a home thrown away at exit serve no later run, and the threads that write
    // them (Mesa's cache queue, Qt Quick's render and QML loader threads) still run while the
    // home is removed: a file one of them adds then keeps the home from going.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    return home;
}

PrivateHome::~PrivateHome() = default;

} // namespace corvela
