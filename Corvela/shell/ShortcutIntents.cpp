#include "shell/ShortcutIntents.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "records/RecordFiles.h"
#include "session/Engine.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/SessionControl.h"
#include "session/records/RecordsControl.h"
#include "settings/Settings.h"
#include "shell/AppDelegate.h"

#include <QPointer>

#include <chrono>

namespace corvela::ShortcutIntents {
namespace {

using namespace std::chrono_literals;

QCoro::Task<QPointer<Engine>> readyEngine() {
    for (int check = 0; check < kReadyChecks; ++check) {
        QPointer<Engine> engine = Engine::current();
        if (engine && engine->session().isStarted()) {
            co_return engine;
        }
        // The controller's clock, from the delegate that owns it while it starts.
        std::shared_ptr<pelnor::Clock> clock = pelnor::system_clock();
        if (AppDelegate* delegate = AppDelegate::shared()) {
            clock = delegate->engine().services().clock;
        }
        co_await awaitEnd(clock->sleep(100ms));
    }
    co_return nullptr;
}

std::optional<IntentError> refusedName(const QString& project) {
    if (project.isEmpty()) {
        return std::nullopt;
    }
    if (const auto checked = RecordFiles::checkedName(project); !checked) {
        return IntentError(IntentFailure::badProject, checked.error());
    }
    return std::nullopt;
}

// startFailed's text, followed by the reason when one is known.
IntentError startFailed(const QString& reason) {
    QString text = intentFailureText(IntentFailure::startFailed);
    if (!reason.isEmpty()) {
        text += u' ' + reason;
    }
    return {IntentFailure::startFailed, text};
}

// The answer to an end that comes while the program quits: the quit has saved the session or
// kept it for the next start, and no end of this action's own follows.
Answer endedByQuit(SessionControl::QuitEnding ending) {
    if (ending == SessionControl::QuitEnding::saved) {
        return L10n::text(QStringLiteral("会议已结束并保存 / Session ended and saved"));
    }
    return std::unexpected(IntentFailure::keptForRecovery);
}

} // namespace

bool isProjectName(const QString& project) {
    return !refusedName(project);
}

QCoro::Task<Answer> startSession(QString project) {
    QString chosen = trimSpacesAndTabs(project);
    if (auto refused = refusedName(chosen)) {
        co_return std::unexpected(*refused);
    }
    QPointer<Engine> engine = co_await readyEngine();
    if (!engine) {
        co_return std::unexpected(IntentFailure::notReady);
    }
    if (engine->eventActive()) {
        co_return std::unexpected(IntentFailure::sessionRunning);
    }
    Settings& settings = *engine->services().settings;
    if (chosen.isEmpty()) {
        // Without a project used before (settings lost, say), the project the main window
        // shows, not the default one.
        chosen = settings.text(QStringLiteral("lastProject"))
                     .value_or(engine->knowledge().targetProject());
        // Stored by an earlier version, which took names the records cannot.
        if (auto refused = refusedName(chosen)) {
            co_return std::unexpected(*refused);
        }
    }
    const bool recordLocation = settings.boolean(QStringLiteral("recordLocation"), true);
    const bool started = co_await engine->startSession(chosen, recordLocation);
    if (!engine) {
        co_return std::unexpected(IntentFailure::notReady);
    }
    if (!started) {
        co_return std::unexpected(startFailed(engine->session().lastEventSummaryText()));
    }
    // A session that hears nothing is no session: the caller is told and nothing is kept.
    if (const std::optional<QString> failure = engine->audio().inputFailure()) {
        engine->endSession(std::nullopt);
        co_return std::unexpected(startFailed(*failure));
    }
    if (AppDelegate* delegate = AppDelegate::shared(); delegate && delegate->overlay()) {
        delegate->overlay()->show();
    }
    // The project the session files into: an empty name has become the default one.
    co_return L10n::pair(QStringLiteral("已开始会议，记录存入「%@」"),
                         QStringLiteral("Session started, filed in %@"),
                         {engine->knowledge().targetProject()});
}

QCoro::Task<Answer> endSession(bool save) {
    QPointer<Engine> engine = co_await readyEngine();
    if (!engine) {
        co_return std::unexpected(IntentFailure::notReady);
    }
    if (const auto ending = engine->session().quitEnding()) {
        co_return endedByQuit(*ending);
    }
    if (!engine->eventActive()) {
        co_return std::unexpected(IntentFailure::noSession);
    }
    std::optional<EndDraft> draft;
    if (save) {
        std::optional<QString> title = engine->calendar().calendarTitle();
        if (!title || title->isEmpty()) {
            title = co_await engine->prepareEnding();
            if (!engine) {
                // Gone while it proposed a title: the program is quitting.
                co_return std::unexpected(IntentFailure::noSession);
            }
            // The program began to quit, or the session was ended from the interface.
            if (const auto ending = engine->session().quitEnding()) {
                co_return endedByQuit(*ending);
            }
            if (!engine->eventActive()) {
                co_return std::unexpected(IntentFailure::noSession);
            }
        }
        draft = EndDraft{
            .title = title.value_or(QString()),
            .start = engine->session().meetingStart(),
            // Taken once the title is known.
            .end = engine->services().clock->wall(),
            .location = engine->records().eventLocation(),
            .project = engine->knowledge().targetProject(),
        };
    }
    engine->endSession(std::move(draft));
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->returnToStartWindow();
    }
    if (save) {
        // "Saved" is said once it is true: a failed save answers with its reason.
        co_await awaitEnd(engine->session().savingTask().finished());
        if (!engine) {
            co_return std::unexpected(IntentFailure::saveFailed);
        }
        if (const std::optional<QString>& failure = engine->records().lastSaveFailure()) {
            co_return std::unexpected(IntentError(IntentFailure::saveFailed,
                                                  intentFailureText(IntentFailure::saveFailed) +
                                                      QStringLiteral(" ") + *failure));
        }
    }
    co_return L10n::text(save
                             ? QStringLiteral("会议已结束并保存 / Session ended and saved")
                             : QStringLiteral("会议已结束，未保存 / Session ended without saving"));
}

QCoro::Task<Answer> pauseResume() {
    QPointer<Engine> engine = co_await readyEngine();
    if (!engine) {
        co_return std::unexpected(IntentFailure::notReady);
    }
    if (!engine->eventActive()) {
        co_return std::unexpected(IntentFailure::noSession);
    }
    engine->setAsrEnabled(!engine->asrEnabled());
    co_return L10n::text(
        engine->asrEnabled()
            ? QStringLiteral("继续听 / Listening again")
            : QStringLiteral("已暂停，麦克风已释放 / Paused, microphone released"));
}

QCoro::Task<Answer> ask(QString question) {
    QPointer<Engine> engine = co_await readyEngine();
    if (!engine) {
        co_return std::unexpected(IntentFailure::notReady);
    }
    co_return co_await engine->askKnowledgeBase(std::move(question));
}

} // namespace corvela::ShortcutIntents
