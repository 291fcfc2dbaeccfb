/*
 * Joins the checker's update, the updater's phase and the session state into the flags and texts
 * the windows show. These are computed on each read, and a signal from any of the three objects
 * goes out as the one signal changed(). Downloads go through install(), whether the user asks or
 * installButtonShown() does so by itself.
 */
#include "shell/UpdateGate.h"

#include "languages/L10n.h"
#include "platform/desktop/UrlOpener.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "shell/DirectUpdater.h"
#include "shell/update/UpdateChecker.h"

#include <QCoreApplication>

#include <tuple>

namespace corvela {

UpdateGate::UpdateGate(Engine& engine, UpdateChecker& checker, DirectUpdater& updater,
                       QObject* parent)
    : QObject(parent), engine_(engine), checker_(checker), updater_(updater) {
    connect(&engine_, &Engine::eventActiveChanged, this, &UpdateGate::changed);
    connect(&engine_, &Engine::aiChanged, this, &UpdateGate::changed);
    connect(&checker_, &UpdateChecker::updateChanged, this, &UpdateGate::changed);
    connect(&updater_, &DirectUpdater::phaseChanged, this, &UpdateGate::changed);
}

QString UpdateGate::text(const char* zhEn) {
    return L10n::text(QString::fromUtf8(zhEn));
}

// blocked() and noticed() are never true together: required decides between them, and both are
// false without an update or while a session runs. An update found during a session therefore
// shows once the session ends.
bool UpdateGate::blocked() const {
    return checker_.update() && checker_.update()->required && !engine_.eventActive();
}

bool UpdateGate::noticed() const {
    return checker_.update() && !checker_.update()->required && !engine_.eventActive();
}

QString UpdateGate::noticeText() const {
    if (!checker_.update()) {
        return {};
    }
    return L10n::pair(QStringLiteral("新版本 %@ 已发布"), QStringLiteral("Version %@ is out"),
                      {checker_.update()->label()});
}

QString UpdateGate::title() const {
    return L10n::text(QStringLiteral("需要更新 / Update required"));
}

QString UpdateGate::body() const {
    const auto& update = checker_.update();
    if (!update) {
        return {};
    }
    QString running = QCoreApplication::applicationVersion();
    // The running build is named only if the update has one, so that both read alike: "Version 1.4
    // (210) is out; you have 1.3 (198)."
    if (update->build) {
        running += QStringLiteral(" (") + checker_.runningBuild() + QStringLiteral(")");
    }
    return L10n::pair(
        QStringLiteral("新版本 %@ 已发布，你现在用的是 %@。更新后才能继续使用。"),
        QStringLiteral("Version %@ is out; you have %@. Update to keep using the app."),
        {update->label(), running});
}

QString UpdateGate::notes() const {
    return checker_.update() ? checker_.update()->notes.value_or(QString()) : QString();
}

QString UpdateGate::actionText() const {
    return L10n::text(QStringLiteral("下载并校验更新 / Download and verify the update"));
}

bool UpdateGate::downloading() const {
    return updater_.phase() == DirectUpdater::Phase::downloading;
}

QString UpdateGate::progressText() const {
    return L10n::text(
        QStringLiteral("正在下载并校验，完成后会在文件管理器里打开… / Downloading and "
                       "verifying. The file opens in the file manager when it is "
                       "done…"));
}

QString UpdateGate::failure() const {
    return updater_.phase() == DirectUpdater::Phase::failed ? updater_.message() : QString();
}

void UpdateGate::install() {
    const auto& update = checker_.update();
    if (!update || updater_.phase() == DirectUpdater::Phase::downloading) {
        return;
    }
    // The result is dropped, because the window reads progress and failure from the updater's
    // phase.
    std::ignore = updater_.start(*update, checker_.downloadUrl(update->file));
}

void UpdateGate::installButtonShown() {
    const auto& update = checker_.update();
    // Only an idle updater is started unasked: after a failure, the button coming into view again
    // does not repeat the download.
    if (!update || !update->required || updater_.phase() != DirectUpdater::Phase::idle) {
        return;
    }
    Settings& settings = *engine_.services().settings;
    const QString key = QStringLiteral("updateStartedUnasked");
    if (settings.string(key) == update->label()) {
        return;
    }
    // Stored before the download starts, so a failed attempt counts too and the next one is up to
    // the user. One label is kept: after "1.4 (210)", a release "1.4 (211)" starts by itself
    // again.
    settings.setValue(key, update->label());
    install();
}

void UpdateGate::openDownloadPage() {
    if (!engine_.services().urlOpener) {
        return;
    }
    // Replacing just the path keeps the feed's scheme, host and port.
    QUrl page = checker_.feed();
    page.setPath(QStringLiteral("/corvela/downloads"));
    std::ignore = engine_.services().urlOpener->open(page);
}

} // namespace corvela
