/*
 * Drives a session from its start to saving and quitting. A start passes its refusals, waits for
 * the previous save, empties the live state, marks the session active, loads its context and then
 * opens recording and listening. An end marks the session inactive at once and leaves the slow
 * part to a task chained behind the previous save, which drains the recognizer and the captions
 * before the finisher gets the draft. Coroutines hold a QPointer to the controller and test it
 * after waits, since it may be destroyed meanwhile. Quitting blocks in nested event loops, so that
 * these same tasks can still run.
 */
#include "session/live/SessionControl.h"

#include "async/Bounded.h"
#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "languages/Wording.h"
#include "records/RecordFiles.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/RecognizerControl.h"
#include "session/live/SessionFinisher.h"
#include "session/notes/NotesControl.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace corvela {
namespace {

// Runs the main thread's events until `done` completes or `timeout` does; whether `done`
// completed. For the waits at exit, where nothing else is left to run.
bool waitOnMainThread(const pelnor::Future<void>& done, const pelnor::Future<bool>& timeout) {
    // Already complete: the loop is not entered, and a timeout that has expired as well does not
    // count against it.
    if (done.ready()) {
        return true;
    }
    QEventLoop loop;
    // The future that completes later still fires its callback when this function has returned and
    // the loop is gone. The guarded pointer turns that late quit into nothing.
    QPointer<QEventLoop> target = &loop;
    const auto quit = [target](const auto&) {
        // Queued to the application object, so the pointer is tested and the loop quit on the main
        // thread, whichever thread completes the future. Queuing also covers a completion before
        // exec(): a direct quit() there would have no effect and the loop would run on, while a
        // queued one is delivered once the loop runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target] {
                if (target) {
                    target->quit();
                }
            },
            Qt::QueuedConnection);
    };
    done.then(quit);
    timeout.then(quit);
    loop.exec();
    // Either future may have ended the loop, so the answer is read from `done` itself; when both
    // have completed, the wait counts as a success.
    return done.ready();
}

// A time-out of `seconds` of real time, for a wait that must end whatever the session's clock
// does.
pelnor::Future<bool> realTimeout(double seconds) {
    pelnor::Promise<bool> expired;
    // The timer fires from the main thread's event loop, so the wait has to keep that loop
    // running, as waitOnMainThread() does. Fractions of a millisecond are cut off; 4.0 becomes
    // 4000 ms.
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)),
                       QCoreApplication::instance(), [expired] { expired.set(true); });
    return expired.future();
}

// Wraps a task's end as a coroutine that bounded() can wait on. The task is taken by value, so the
// wait keeps its own handle if savingTask_ is replaced meanwhile.
QCoro::Task<> awaitTask(MainTask task) {
    co_await awaitEnd(task.finished());
}

} // namespace

SessionControl::SessionControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts), meetingStart_(services.clock->wall()) {
    // Both flags are read at each call, so a listening switch left on after the session has ended
    // does not count as listening in a session.
    parts_.audio.listeningInSession = [this] {
        return eventActive_ && parts_.recognizer.asrEnabled();
    };
}

void SessionControl::setEventActive(bool active) {
    // Stamped before the signal, so a listener of eventActiveChanged already reads the new start.
    // Marking an active session active again leaves its start alone.
    if (active && !eventActive_) {
        meetingStart_ = services_.clock->wall();
    }
    if (active != eventActive_) {
        eventActive_ = active;
        emit eventActiveChanged();
    }
}

void SessionControl::setWorkspaceTab(int tab) {
    if (tab != workspaceTab_) {
        workspaceTab_ = tab;
        emit workspaceTabChanged();
    }
}

void SessionControl::setPausedForEnding(bool paused) {
    if (paused != pausedForEnding_) {
        pausedForEnding_ = paused;
        emit pausedForEndingChanged();
    }
}

void SessionControl::setLastEventSummary(std::optional<Wording> summary) {
    if (summary != lastEventSummary_) {
        lastEventSummary_ = std::move(summary);
        emit lastEventSummaryChanged();
    }
}

QCoro::Task<bool> SessionControl::startSession(QString project, bool recordLocation) {
    QPointer<SessionControl> self = this;
    const bool started = co_await startSessionSteps(std::move(project), recordLocation);
    if (self && contextSteps_.updateAgentContext) {
        contextSteps_.updateAgentContext();
    }
    co_return started;
}

QCoro::Task<bool> SessionControl::startSessionSteps(QString project, bool recordLocation) {
    QPointer<SessionControl> self = this;
    if (speakerSteps_.applySettings) {
        speakerSteps_.applySettings();
    }
    // The refusals come before the project is stored and before resetSession(), so a refused start
    // does not empty the live state.
    if (services_.updateRequired && services_.updateRequired()) {
        setLastEventSummary(
            Wording::of(QStringLiteral("需要先更新到新版本 / Update to the new version first")));
        co_return false;
    }
    // Capture needs no permission here: the sound server gives every user's program its
    // sources, and a missing one shows up as the capture's own error.

    project = project.trimmed();
    if (project.isEmpty()) {
        project = QStringLiteral("默认");
    }
    // The project becomes a folder and every record's place: a name that cannot be one is
    // refused before anything is made or stored.
    if (const auto checked = RecordFiles::checkedName(project); !checked) {
        setLastEventSummary(Wording::of(checked.error()));
        services_.logWarning(QStringLiteral("[event] not started: ") + checked.error());
        co_return false;
    }
    KnowledgeControl& knowledge = parts_.knowledge;
    const bool exists = std::ranges::any_of(knowledge.kbProjects(), [&](const auto& entry) {
        return QString::fromStdString(entry.name) == project;
    });
    if (!exists) {
        // A project that could not be created does not stop the start: the outcome goes to
        // setKbFailure() and the session goes on under that name.
        knowledge.setKbFailure(knowledge.createProject(project));
        knowledge.refreshKnowledgeBase();
    }
    knowledge.setTargetProject(project);
    services_.settings->setValue(QStringLiteral("lastProject"), project);

    // The finisher's work includes resetting the live state, so the new session's own reset waits
    // for it, though not beyond the limit.
    if (savingTask_) {
        const bool saved =
            co_await bounded(services_.clock, kPreviousSaveSeconds, awaitTask(savingTask_));
        if (!self) {
            co_return false;
        }
        if (saved) {
            savingTask_ = MainTask();
        } else {
            // Still kept: the save of this session will wait for it, so that two saves never
            // run at once.
            services_.logWarning(QStringLiteral(
                "[event] the previous session was still saving after 20 s; starting anyway"));
        }
    }

    // Emptied before the session is marked active, so listeners of eventActiveChanged do not meet
    // the previous session's captions.
    resetSession();
    knowledge.kb()->stop_embedding();
    parts_.notes.cancelFinalNotes();
    parts_.notes.resetForSession();

    setLastEventSummary(std::nullopt);
    setEventActive(true);
    services_.logInfo(QStringLiteral("[event] started, project=") + project);
    if (contextSteps_.clearLocation) {
        contextSteps_.clearLocation();
    }
    if (finisher_) {
        finisher_->sessionStarted();
    }
    if (contextSteps_.clearCalendar) {
        contextSteps_.clearCalendar();
    }
    // The active flag alone cannot tell this start from a later one. If this start holds 1 and the
    // user ends it and begins another while the calendar loads, the flag is true again but the
    // count is 2, so this one goes no further.
    const std::uint64_t start = ++startCount_;
    // The user may end the session while its context loads: then nothing more starts.
    const auto stillStarting = [&] {
        return self && self->eventActive_ && self->startCount_ == start;
    };
    if (contextSteps_.loadVoiceprints) {
        co_await contextSteps_.loadVoiceprints();
        if (!stillStarting()) {
            // An ended or overtaken start still reports true, since it was not refused; false here
            // means that the controller is gone.
            co_return static_cast<bool>(self);
        }
    }
    if (contextSteps_.loadCalendar) {
        co_await contextSteps_.loadCalendar();
        if (!stillStarting()) {
            co_return static_cast<bool>(self);
        }
    }
    parts_.recognizer.refreshRecognizerContext();
    if (recordLocation && contextSteps_.tagLocation) {
        contextSteps_.tagLocation();
    }

    // The recorder gets the stamped session start, not the present time, which is later by however
    // long the context took to load.
    parts_.audio.recorder().start(meetingStart_);
    RecognizerControl& recognizer = parts_.recognizer;
    // setAsrEnabled() starts nothing when the value is unchanged. With the switch already on,
    // capture and recognizer are therefore started directly; with it off, turning it on starts
    // them, except in demo mode.
    if (recognizer.asrEnabled()) {
        parts_.audio.startAudio();
        recognizer.startRecognizerLater();
    } else {
        setAsrEnabled(true);
    }
    co_return true;
}

void SessionControl::resetSession() {
    parts_.captions.resetLive();
    if (liveReset_) {
        liveReset_();
    }
    if (speakerSteps_.reset) {
        speakerSteps_.reset();
    }
    parts_.notes.questions()->reset();
    parts_.notes.setQuestions({}, {}, std::nullopt);
    // In a normal start setEventActive(true) stamps the time once more. This stamp serves a reset
    // on its own, and tasks that compare meetingStart() see the change.
    meetingStart_ = services_.clock->wall();
    parts_.knowledge.resetLiveText();
    if (!services_.demoLanguage) {
        parts_.notes.setNotesMarkdown(QString::fromStdString(parts_.notes.notes()->markdown()));
    }
}

void SessionControl::setAsrEnabled(bool on) {
    RecognizerControl& recognizer = parts_.recognizer;
    // The value is stored even when nothing else follows; the previous one tells whether there is
    // a change to act on.
    const bool was = recognizer.storeAsrEnabled(on);
    if (was == on || services_.demoLanguage) {
        return;
    }
    if (on) {
        parts_.captions.resumeUtterances();
        parts_.audio.startAudio();
        recognizer.startRecognizerLater();
        services_.logInfo(QStringLiteral("[audio] resumed"));
        return;
    }
    parts_.audio.stopCapture();
    QPointer<SessionControl> self = this;
    // Taken now, because stopping the recognizer takes time and the utterance it cuts off is to
    // end at the pause, not when the stop completes.
    const Time pausedAt = services_.clock->wall();
    pauseFlush_ = MainTask::start(
        [&](std::shared_ptr<CancellationToken>) { return pauseFlushTask(self, pausedAt); });
    services_.logInfo(QStringLiteral("[audio] paused, microphone and system audio released"));
}

QCoro::Task<> SessionControl::pauseFlushTask(QPointer<SessionControl> self, Time pausedAt) {
    if (!self) {
        co_return;
    }
    co_await self->parts_.recognizer.stopRecognizer();
    // Still paused: what the recognizer left unfinished belongs before the pause.
    if (self && !self->parts_.recognizer.asrEnabled()) {
        self->parts_.captions.endInterruptedUtterance(pausedAt);
    }
}

// The flag records that the end form turned listening off. A session the user had already paused
// is not flagged, so resumeFromEnding() leaves it paused.
void SessionControl::pauseForEnding() {
    if (eventActive_ && parts_.recognizer.asrEnabled()) {
        setPausedForEnding(true);
        setAsrEnabled(false);
    }
}

void SessionControl::resumeFromEnding() {
    if (!pausedForEnding_) {
        return;
    }
    // Cleared before the test, so the flag is used up even when the session has ended or listening
    // is already on again.
    setPausedForEnding(false);
    if (eventActive_ && !parts_.recognizer.asrEnabled()) {
        setAsrEnabled(true);
    }
}

QCoro::Task<std::optional<QString>> SessionControl::prepareEnding() {
    QPointer<SessionControl> self = this;
    const TitleSteps& titles = titleSteps_;
    const std::optional<QString> running =
        titles.runningTitle ? titles.runningTitle() : std::nullopt;
    std::optional<QString> proposal = running;
    const bool fromCalendar = titles.calendarTitle && titles.calendarTitle();
    const qsizetype made = titles.runningTitleLines ? titles.runningTitleLines() : 0;
    // Lines committed since the running title was made. With 40 archived and a title made at 30,
    // the 10 new lines are below the limit of 12 and the title stands; at 42 archived a new one is
    // asked for.
    const qsizetype since =
        static_cast<qsizetype>(parts_.captions.captions().archive.size()) - made;
    // A calendar title spares the wait for a new one; what is returned is then still the running
    // title, if there is one.
    if (!fromCalendar && !(running && since < kStaleTitleLines)) {
        // The outer value is missing when no step is set or the time ran out, the inner one when
        // the step finished without a title. Both leave `proposal` at the running title.
        std::optional<std::optional<QString>> fresh;
        if (titles.forceRunningTitle) {
            fresh =
                co_await bounded(services_.clock, kEndingTitleSeconds, titles.forceRunningTitle());
            if (!self) {
                co_return proposal;
            }
        }
        if (fresh && *fresh) {
            proposal = **fresh;
        } else {
            services_.logWarning(QStringLiteral("[title] none at the end; ") +
                                 (running ? QStringLiteral("the running title stands")
                                          : QStringLiteral("no running title either")));
        }
    }
    // Tested after the wait, because the session may have ended during it.
    if (eventActive_) {
        parts_.notes.startFinalNotes();
    }
    co_return proposal;
}

void SessionControl::endSession(std::optional<EndDraft> draft) {
    if (!eventActive_) {
        return;
    }
    services_.logInfo(QStringLiteral("[event] ending, save=") +
                      (draft ? QStringLiteral("true") : QStringLiteral("false")));
    if (finisher_) {
        finisher_->sessionEnding(draft);
    }
    // From here a second call returns at the top, and a start that is still loading its context
    // gives up at its next check.
    setEventActive(false);
    setPausedForEnding(false);
    parts_.captions.clearCaptionHolds();
    parts_.audio.stopCapture();
    setLastEventSummary(
        Wording::of(draft ? QStringLiteral("正在保存上次会议… / Saving the last session…")
                          : QStringLiteral("上次会议未保存 / Last session discarded")));

    // Copied before savingTask_ is replaced. The new task waits on this handle, which is what
    // chains the saves one behind another.
    MainTask previous = savingTask_;
    QPointer<SessionControl> self = this;
    savingTask_ = MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return finishSessionTask(self, previous, std::move(draft));
    });
}

// The order makes the transcript complete: the previous save, the last pause's flush, the
// recognizer's stop, then the caption commits still under way, and after those the finisher. The
// object is tested after each of these waits, since it may be gone.
QCoro::Task<> SessionControl::finishSessionTask(QPointer<SessionControl> self, MainTask previous,
                                                std::optional<EndDraft> draft) {
    co_await awaitEnd(previous.finished());
    if (!self) {
        co_return;
    }
    // Moved out, so that a later hand-over does not wait for the same flush again.
    const MainTask flush = std::exchange(self->pauseFlush_, MainTask());
    co_await awaitEnd(flush.finished());
    if (!self) {
        co_return;
    }
    co_await self->parts_.recognizer.stopRecognizer();
    if (!self) {
        co_return;
    }
    // Leaves the stored switch off once the session is over; the next start turns it on again.
    if (self->parts_.recognizer.asrEnabled()) {
        self->setAsrEnabled(false);
    }
    // Lines waiting for their speaker or a split are still on their way to the captions.
    co_await awaitEnd(self->parts_.captions.commitChain().finished());
    if (!self) {
        co_return;
    }
    if (!self->finisher_) {
        self->services_.logWarning(QStringLiteral(
            "[event] no saving is installed; the recording stays in the recording folder"));
        co_return;
    }
    co_await self->finisher_->finishSession(std::move(draft));
}

void SessionControl::prepareToQuit() {
    // One timeout serves both waits below: if the earlier save takes 12 s, the running session has
    // 8 s left. It follows the session's clock, unlike the recognizer wait at the end.
    const auto saveTimeout = cancellableSleep(*services_.clock,
                                              std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::duration<double>(kQuitSaveSeconds)),
                                              std::make_shared<CancellationToken>());
    // Falls to false at the first thing left unsaved and is not raised again. It decides whether a
    // running session may still be saved and whether the snapshot may be removed.
    bool saved = true;
    if (savingTask_.running() && !waitOnMainThread(savingTask_.finished(), saveTimeout)) {
        services_.logWarning(
            QStringLiteral("[app] the last session was still saving after 20 s; exiting anyway"));
        saved = false;
    }
    if (eventActive_) {
        // A running session is saved like any ended one, audio included, when it is long
        // enough and the time allows; otherwise its crash copy and raw audio stay, and the
        // next launch recovers it whole.
        std::optional<EndDraft> draft =
            saved && quitSteps_.quitDraft ? quitSteps_.quitDraft() : std::nullopt;
        if (draft) {
            quitEnding_ = QuitEnding::saved;
            endSession(std::move(draft));
            if (!waitOnMainThread(savingTask_.finished(), saveTimeout)) {
                services_.logWarning(QStringLiteral(
                    "[app] the session was still saving at exit; the next launch recovers it"));
                quitEnding_ = QuitEnding::kept;
                saved = false;
            }
        } else {
            quitEnding_ = QuitEnding::kept;
            if (quitSteps_.keepSession) {
                quitSteps_.keepSession();
            }
            services_.logInfo(
                QStringLiteral("[app] the running session is kept for the next launch to recover"));
            saved = false;
        }
    }
    // A save that failed for want of room (this quit's own included) is not counted as
    // saved: its crash copy and audio stay for the next launch.
    if (quitSteps_.saveUnsaved && quitSteps_.saveUnsaved()) {
        services_.logWarning(QStringLiteral(
            "[app] a session could not be saved; the next launch saves it once there is room"));
        if (quitEnding_) {
            quitEnding_ = QuitEnding::kept;
        }
        saved = false;
    }
    // Ended before the removal below, since a snapshot written after it would offer a saved
    // session for recovery.
    if (quitSteps_.cancelSnapshots) {
        quitSteps_.cancelSnapshots();
    }
    if (saved && quitSteps_.removeSnapshot) {
        quitSteps_.removeSnapshot();
    }
    if (quitSteps_.stopPeriodicTasks) {
        quitSteps_.stopPeriodicTasks();
    }
    AudioControl& audio = parts_.audio;
    if (!audio.release(kQuitTeardownSeconds)) {
        services_.logWarning(
            QStringLiteral("[app] the audio capture is still stopping; exiting anyway"));
    }
    RecognizerControl& recognizer = parts_.recognizer;
    recognizer.box().clearBuffer();
    // The recognizer and its event task are taken out of the control, and the stop below works on
    // these local handles. Without a recognizer there is nothing left to wait for.
    std::shared_ptr<Transcriber> transcriber = recognizer.box().take();
    recognizer.setRunning(std::nullopt, std::nullopt);
    MainTask loop = recognizer.takeEventTask();
    if (!transcriber) {
        return;
    }
    MainTask stopping = MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return RecognizerControl::finishTranscriber(transcriber, loop);
    });
    if (waitOnMainThread(stopping.finished(), realTimeout(kQuitRecognizerSeconds))) {
        services_.logInfo(QStringLiteral("[app] recognizer stopped"));
    } else {
        services_.logWarning(
            QStringLiteral("[app] recognizer did not stop within 4 s; exiting anyway"));
    }
}

void SessionControl::addLaunchStep(TaskChain::Step step) {
    launchSteps_.push_back(std::move(step));
}

MainTask SessionControl::runLaunchChain() {
    // With no steps added, the chain's present last task is returned, so the caller has something
    // to wait on either way.
    MainTask last = launchChain_.last();
    for (auto& step : launchSteps_) {
        last = launchChain_.enqueue(std::move(step));
    }
    // The steps have been moved from; emptying the list keeps a second run from queuing them
    // again.
    launchSteps_.clear();
    return last;
}

} // namespace corvela
