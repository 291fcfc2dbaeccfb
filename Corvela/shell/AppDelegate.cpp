/*
 * Owns the engine and routes what comes from outside, such as hot keys, opened files, activation
 * and exit, to the engine, the overlay or one of the window openers. Those openers and the other
 * hooks are functions that may be unset, and an unset one is passed over. Whether a session is
 * active decides most routes: during one the overlay or the end window answers, otherwise the
 * start or records window. Longer work runs in tasks that hold a guarded pointer to this object
 * and test it after waiting.
 */
#include "shell/AppDelegate.h"

#include "session/Engine.h"
#include "settings/AppLog.h"
#include "settings/Settings.h"
#include "shell/Appearance.h"

#include <QFileInfo>

#include <tuple>

namespace corvela {

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent), engine_(std::make_unique<Engine>(std::move(services))) {
    shared_ = this;
    // The settings window switches the hot keys and the theme; they follow at once.
    Settings* settings = engine_->services().settings.get();
    // The hooks are looked up when the setting changes, not now, so they may be set after
    // construction.
    connect(settings, &Settings::changed, this, [this, settings](const QString& key) {
        if (key == u"hotkeys") {
            run(settings->boolean(QStringLiteral("hotkeys"), true) ? installHotKeys_
                                                                   : removeHotKeys_);
        } else if (key == u"appearance") {
            Appearance::applyAppearance(*settings);
        }
    });
}

AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::shared() {
    return shared_.data();
}

// Calling an empty std::function throws, so an unset hook is skipped here.
void AppDelegate::run(const std::function<void()>& action) {
    if (action) {
        action();
    }
}

// The hooks have to be set before this runs; one set later misses its call. Hot keys count as on
// when nothing is stored.
void AppDelegate::launch() {
    Settings& settings = *engine_->services().settings;
    Appearance::applyAppearance(settings);
    if (installHotKeys_ && settings.boolean(QStringLiteral("hotkeys"), true)) {
        installHotKeys_();
    }
    run(checkUpdates_);
    startTask_ = MainTask::start([this](std::shared_ptr<CancellationToken>) -> QCoro::Task<> {
        QPointer<AppDelegate> self = this;
        engine_->start();
        // The hook runs only after start() has returned, and only if this object is still there.
        if (self && self->afterStart_) {
            co_await self->afterStart_(*self->engine_);
        }
    });
}

// Pauses first and then opens the end window; the session is paused even when no window opener is
// set. The log line records which case it was.
void AppDelegate::requestEnd() {
    engine_->services().logInfo(
        QStringLiteral("[event] stop pressed, openEnd=") +
        (windows_.openEnd ? QStringLiteral("true") : QStringLiteral("false")));
    engine_->pauseForEnding();
    run(windows_.openEnd);
}

// Changes windows only: the engine is not told, so a running session goes on.
void AppDelegate::returnToStartWindow() {
    if (overlay_) {
        overlay_->hide();
    }
    run(windows_.openRecords);
}

QCoro::Task<> AppDelegate::startSessionByHotKey(QPointer<AppDelegate> self) {
    Settings& settings = *self->engine_->services().settings;
    // Without "lastProject", the project the main window shows.
    const QString project = settings.text(QStringLiteral("lastProject"))
                                .value_or(self->engine_->knowledge().targetProject());
    const bool recordLocation = settings.boolean(QStringLiteral("recordLocation"), true);
    const bool started = co_await self->engine_->startSession(project, recordLocation);
    // The overlay appears only for a session that really started; a refused start leaves the
    // screen as it was.
    if (self && started && self->overlay_) {
        self->overlay_->show();
    }
}

void AppDelegate::handleHotKey(HotKeyAction action) {
    const bool session = engine_->eventActive();
    switch (action) {
    case HotKeyAction::startStop:
        if (session) {
            requestEnd();
        } else {
            hotKeyStart_ = MainTask::start(
                [this](std::shared_ptr<CancellationToken>) { return startSessionByHotKey(this); });
        }
        break;
    case HotKeyAction::pauseResume:
        if (session) {
            // A toggle on the engine's own value: with recognition on, this passes false, and the
            // next press passes true.
            engine_->setAsrEnabled(!engine_->asrEnabled());
        }
        break;
    case HotKeyAction::overlay:
        if (session) {
            if (overlay_) {
                overlay_->toggleVisible();
            }
        } else {
            run(windows_.openStart);
        }
        break;
    }
}

void AppDelegate::activeChanged(bool active) {
    if (overlay_) {
        // The overlay receives the inverse: false while the program is active, true once it is in
        // the background.
        overlay_->applyLevel(!active);
    }
    if (active) {
        run(checkUpdates_);
    }
}

void AppDelegate::reopen() {
    if (engine_->eventActive()) {
        if (overlay_) {
            overlay_->show();
        }
    } else {
        run(windows_.openRecords);
    }
}

void AppDelegate::openFiles(const QStringList& paths) {
    QStringList packages;
    for (const QString& path : paths) {
        // The suffix is compared in lower case, so "Talk.CORVELA" counts as a package.
        if (QFileInfo(path).suffix().toLower() == u"corvela") {
            packages.push_back(path);
        }
    }
    // Packages take precedence: opening "a.txt" together with "b.corvela" queues only the second,
    // and "a.txt" is not imported.
    if (!packages.isEmpty()) {
        packagesWaiting_ << packages;
        // A running task picks up what was just appended, so a second one is started only when
        // none runs. This keeps packages opening one at a time, in order.
        if (!packagesTask_.running()) {
            packagesTask_ = MainTask::start([this](std::shared_ptr<CancellationToken>) {
                return takePackagesIn(QPointer<AppDelegate>(this));
            });
        }
        run(windows_.openRecords);
        return;
    }
    if (paths.isEmpty()) {
        return;
    }
    // Only the first file; the import sheet shows it.
    engine_->services().logInfo(QStringLiteral("[import] open: ") +
                                QFileInfo(paths.front()).fileName());
    std::ignore = engine_->importer().prepare(paths.front(), false);
    if (!engine_->eventActive()) {
        run(windows_.openRecords);
    }
}

QCoro::Task<> AppDelegate::takePackagesIn(QPointer<AppDelegate> self) {
    while (self && !self->packagesWaiting_.isEmpty()) {
        // Taken off the queue before the wait, so paths appended meanwhile cannot disturb it, and
        // the loop's test finds them afterwards.
        const QString package = self->packagesWaiting_.takeFirst();
        co_await self->engine_->openSharedMeeting(package, false);
    }
}

// The order matters: the engine finishes first, so settings it changes are still written by
// sync(), and the log is flushed last to include what both steps logged.
void AppDelegate::prepareForExit() {
    engine_->prepareToQuit();
    // The exit runs no destructors: a change still pending (one that a full disk refused) is
    // written here or is lost.
    engine_->services().settings->sync();
    flushLogFile();
}

} // namespace corvela
