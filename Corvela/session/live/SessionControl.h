#pragma once

#include "async/MainTask.h"
#include "async/TaskChain.h"
#include "languages/Wording.h"
#include "session/live/EndDraft.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace corvela {

class AudioControl;
class CaptionControl;
class KnowledgeControl;
class NotesControl;
class RecognizerControl;
class SessionFinisher;
struct Services;

// The session concern: the running session's start and end, the listening switch, the hand
// over of an ended session to saving, quitting, whether start-up has finished, and the launch
// chain that start-up runs after construction. The chain's steps run strictly one after
// another in the order they were added, each waiting for the one before; the owners of the
// steps add them while the controller is built. Main thread only.
class SessionControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool eventActive READ eventActive NOTIFY eventActiveChanged)
    Q_PROPERTY(bool pausedForEnding READ pausedForEnding NOTIFY pausedForEndingChanged)
    Q_PROPERTY(QString lastEventSummary READ lastEventSummaryText NOTIFY lastEventSummaryChanged)
    Q_PROPERTY(int workspaceTab READ workspaceTab NOTIFY workspaceTabChanged)

public:
    using Time = std::chrono::system_clock::time_point;

    static constexpr double kPreviousSaveSeconds = 20.0;
    static constexpr double kQuitSaveSeconds = 20.0;
    static constexpr double kQuitTeardownSeconds = 1.0;
    static constexpr double kQuitRecognizerSeconds = 4.0;
    static constexpr double kEndingTitleSeconds = 25.0;
    // Committed lines after which the running title is no longer proposed as it stands.
    static constexpr qsizetype kStaleTitleLines = 12;

    // The concerns a session drives. Owned by the controller; they outlive this one.
    struct Parts {
        AudioControl& audio;
        RecognizerControl& recognizer;
        CaptionControl& captions;
        NotesControl& notes;
        KnowledgeControl& knowledge;
    };

    SessionControl(Services& services, Parts parts, QObject* parent = nullptr);

    bool eventActive() const { return eventActive_; }
    // The live session's start and end; starting stamps meetingStart.
    void setEventActive(bool active);
    bool pausedForEnding() const { return pausedForEnding_; }
    const std::optional<Wording>& lastEventSummary() const { return lastEventSummary_; }
    // In the interface language now.
    QString lastEventSummaryText() const { return lastEventSummary_.value_or(Wording()).text(); }
    // The one-line report of the last session (start, end, save, recovery).
    void setLastEventSummary(std::optional<Wording> summary);
    // The start of the running (or last) session; a task that sees it changed drops its work.
    Time meetingStart() const { return meetingStart_; }
    void setMeetingStart(Time start) { meetingStart_ = start; }

    // The selected tab of the workspace window.
    int workspaceTab() const { return workspaceTab_; }
    void setWorkspaceTab(int tab);
    bool isStarted() const { return isStarted_; }
    void markStarted() { isStarted_ = true; }

    // Where ended sessions are saved; none until the saving code sets itself. Not owned: the
    // controller owns the finisher (the records concern) and destroys it with this concern.
    void setFinisher(SessionFinisher* finisher) { finisher_ = finisher; }

    // The speakers' part of a session start: their settings applied first, and their state
    // emptied with the rest of the live state. Set once by the controller.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct SpeakerSteps {
        std::function<void()> applySettings;
        std::function<void()> reset;
    };
    void setSpeakerSteps(SpeakerSteps steps) { speakerSteps_ = std::move(steps); }
    // The running title's, the translation queue's and the AI service's part of a new
    // session, right after the captions are cleared. Set once by the controller.
    // The function reaches into the controller, which owns this part and outlives every call.
    void setLiveReset(std::function<void()> step) { liveReset_ = std::move(step); }

    // The titles the end form proposes from: the calendar's, the running one with the number
    // of committed lines it was made at, and a new running title made at once (none when it
    // cannot be). Each may be unset; set by the owners of the titles.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct TitleSteps {
        std::function<std::optional<QString>()> calendarTitle;
        std::function<std::optional<QString>()> runningTitle;
        std::function<qsizetype()> runningTitleLines;
        std::function<QCoro::Task<std::optional<QString>>()> forceRunningTitle;
    };
    TitleSteps& titleSteps() { return titleSteps_; }

    // The context a session starts with, in this order after the live state was cleared: the
    // calendar context and the place forgotten, the voiceprint library opened, the calendar
    // read, and (when asked for) the place looked up in a task of its own. Last, whether the
    // start went ahead or not, the questions engine gets the target project's background
    // text. Set once by the controller.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct ContextSteps {
        std::function<void()> clearCalendar;
        std::function<void()> clearLocation;
        std::function<QCoro::Task<>()> loadVoiceprints;
        std::function<QCoro::Task<>()> loadCalendar;
        std::function<void()> tagLocation;
        std::function<void()> updateAgentContext;
    };
    void setContextSteps(ContextSteps steps) { contextSteps_ = std::move(steps); }

    // What quitting does before it lets the capture and the recognizer go: the draft a running
    // session is saved with (none when it is too short to be saved at a quit), the running
    // session kept for the next launch instead (its crash-recovery snapshot written now; the
    // raw audio stays where the recorder has it), the snapshots ended and the snapshot
    // removed (only once nothing is left unsaved), the sessions whose save failed tried once
    // more (whether one is still unsaved), and the periodic tasks stopped. Set once by
    // the controller; its functions reach into the controller, which owns this part and
    // outlives every call.
    struct QuitSteps {
        std::function<std::optional<EndDraft>()> quitDraft;
        std::function<void()> keepSession;
        std::function<void()> cancelSnapshots;
        std::function<void()> removeSnapshot;
        std::function<bool()> saveUnsaved;
        std::function<void()> stopPeriodicTasks;
    };
    void setQuitSteps(QuitSteps steps) { quitSteps_ = std::move(steps); }

    // Begins a session for `project` (blank: "默认"); false when it was refused (an update
    // must be installed first). Waits at most 20 s for the previous session's save, then for
    // the voiceprints and the calendar; a session ended meanwhile starts no capture.
    QCoro::Task<bool> startSession(QString project, bool recordLocation);
    // Stops capture and hands the session to saving (a draft) or discarding (none); returns
    // before the save is done. Nothing when no session runs.
    void endSession(std::optional<EndDraft> draft);
    // The running hand-over to saving, the last in the chain of saves.
    const MainTask& savingTask() const { return savingTask_; }

    // Listening off while the end form is open, and on again when the user goes back.
    void pauseForEnding();
    void resumeFromEnding();
    // When the end form opens: the title to propose (none without any), after waiting at most
    // 25 s for a new running title; the final notes of a running session start again.
    QCoro::Task<std::optional<QString>> prepareEnding();

    // The listening switch: publishes and stores the value and, on a change outside demo
    // mode, starts or releases capture and the recognizer.
    void setAsrEnabled(bool on);
    // The recognizer stop of the last pause; the hand-over to saving waits for it.
    const MainTask& pauseFlush() const { return pauseFlush_; }

    // Empties the live state for a new session and stamps meetingStart with now.
    void resetSession();

    // At application exit: waits for a running save, then ends and saves a running session,
    // 20 s at most for both together; a session that is not saved by then (or too short to be
    // saved) stays recoverable at the next launch. Then ends the snapshots and the periodic
    // tasks, stops capture (at most 1 s for the system capture's teardown) and the recognizer
    // (at most 4 s). Blocks the main thread; nothing restarts afterwards.
    void prepareToQuit();
    // What the quit did with the session that ran when it began: handed it to saving with the
    // quit's draft, or kept it for the next launch to recover. None before a quit, or when
    // none ran. An action that comes while the program quits reports its session's fate.
    enum class QuitEnding { saved, kept };
    std::optional<QuitEnding> quitEnding() const { return quitEnding_; }

    // Appends a step to the launch chain; only before runLaunchChain().
    void addLaunchStep(TaskChain::Step step);
    // Starts the chain; the returned task ends after its last step.
    MainTask runLaunchChain();

signals:
    void workspaceTabChanged();
    void eventActiveChanged();
    void pausedForEndingChanged();
    void lastEventSummaryChanged();

private:
    void setPausedForEnding(bool paused);
    QCoro::Task<bool> startSessionSteps(QString project, bool recordLocation);
    static QCoro::Task<> pauseFlushTask(QPointer<SessionControl> self, Time pausedAt);
    static QCoro::Task<> finishSessionTask(QPointer<SessionControl> self, MainTask previous,
                                           std::optional<EndDraft> draft);

    Services& services_;
    Parts parts_;
    SessionFinisher* finisher_ = nullptr;
    SpeakerSteps speakerSteps_;
    std::function<void()> liveReset_;
    QuitSteps quitSteps_;
    TitleSteps titleSteps_;
    ContextSteps contextSteps_;
    bool eventActive_ = false;
    std::optional<QuitEnding> quitEnding_;
    bool pausedForEnding_ = false;
    std::optional<Wording> lastEventSummary_;
    Time meetingStart_;
    int workspaceTab_ = 0;
    bool isStarted_ = false;
    std::uint64_t startCount_ = 0;
    MainTask savingTask_;
    MainTask pauseFlush_;
    std::vector<TaskChain::Step> launchSteps_;
    TaskChain launchChain_;
};

} // namespace corvela
