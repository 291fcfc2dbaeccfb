/*
 * Runs three periodic tasks beside a session: the level meter, the notes and questions engines,
 * and a minute report. Each loop works through a guarded pointer, a shared clock and its own
 * cancel token, so it can sleep without keeping the object alive and learn on waking whether to go
 * on. Errors and fallback switches are compared with the last announced state, so one that
 * persists is reported once. Starting replaces the running tasks; stopping cancels them without
 * waiting for their end.
 */
#include "session/live/SessionLoops.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/live/AudioControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/DebugAudioDump.h"
#include "session/live/RecognizerControl.h"
#include "session/live/SessionControl.h"
#include "session/notes/NotesControl.h"
#include "session/translation/TranslationControl.h"
#include "settings/Settings.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

namespace corvela {
namespace {

using namespace std::chrono_literals;

// A sleep that gives no result counts as false, which ends levelsLoop(). The other two loops
// ignore the answer and test the token themselves.
QCoro::Task<bool> sleepFor(std::shared_ptr<pelnor::Clock> clock, std::chrono::nanoseconds delay,
                           std::shared_ptr<CancellationToken> cancel) {
    const auto woke = co_await awaitCore(cancellableSleep(*clock, delay, cancel));
    co_return woke.value_or(false);
}

} // namespace

SessionLoops::SessionLoops(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts),
      perf_(services.clock, QStringLiteral("/proc"), services.log) {}

SessionLoops::~SessionLoops() {
    stopPeriodicTasks();
}

void SessionLoops::startPeriodicTasks() {
    // Cancels an earlier set first, so a repeated call does not leave two loops driving the same
    // meter and engines.
    stopPeriodicTasks();
    QPointer<SessionLoops> self = this;
    const std::shared_ptr<pelnor::Clock> clock = services_.clock;
    levelsTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return levelsLoop(self, clock, std::move(cancel));
    });
    perfTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return reportLoop(self, clock, std::move(cancel));
    });
    notesTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return tickLoop(self, clock, std::move(cancel));
    });
}

void SessionLoops::stopPeriodicTasks() {
    levelsTask_.cancel();
    perfTask_.cancel();
    notesTask_.cancel();
}

// The gain follows the capture device's name, compared without regard to case: 300 for a name with
// the fragment below, 20 times the usual 15. With no device the usual gain applies.
float SessionLoops::meterGain() const {
    const auto& device = parts_.audio.capture().device();
    if (device && QString::fromStdString(device->name).toLower().contains(u"blackhole")) {
        return 300.0f;
    }
    return 15.0f;
}

void SessionLoops::levelsTick() {
    // The demo captures nothing: its seeded bars stay.
    if (!parts_.recognizer.asrEnabled() || services_.demoLanguage) {
        return;
    }
    const std::vector<float> bars = parts_.audio.audioBuffer().levels(kBars, meterGain());
    parts_.audio.meter().update(QList<float>(bars.begin(), bars.end()));
}

QCoro::Task<> SessionLoops::levelsLoop(QPointer<SessionLoops> self,
                                       std::shared_ptr<pelnor::Clock> clock,
                                       std::shared_ptr<CancellationToken> cancel) {
    while (co_await sleepFor(clock, kLevelsInterval, cancel)) {
        // The object may have gone during the sleep, so it is tested before it is used again.
        if (!self || cancel->isCancelled()) {
            co_return;
        }
        self->levelsTick();
    }
}

void SessionLoops::watchAiFallback() {
    const auto llm = parts_.ai.llm();
    // Leaves wasUsingFallback_ as it was, so a switch that happens while the API is not available
    // is announced at the first pass that finds it available.
    if (!llm || !llm->api_available()) {
        return;
    }
    const bool usingFallback = llm->using_fallback();
    if (usingFallback == wasUsingFallback_) {
        return;
    }
    wasUsingFallback_ = usingFallback;
    if (usingFallback) {
        parts_.captions.statusLine(QStringLiteral("[AI] API 不可用（") +
                                   QString::fromStdString(llm->last_primary_error()) +
                                   QStringLiteral("），已切换到本机模型 / API down, using the "
                                                  "on-device model"));
    } else {
        parts_.captions.statusLine(QStringLiteral("[AI] API 已恢复 / API recovered"));
    }
}

// Reports changes, not states; `last` is the caller's memory for one engine. Starting from an
// empty `last`, the errors "timeout", "timeout", "" give one error line and one recovery line, and
// a different error in between would get a line of its own.
void SessionLoops::reportEngineError(const QString& error, QString& last, const QString& label) {
    if (error == last) {
        return;
    }
    if (!error.isEmpty()) {
        parts_.captions.statusLine(u'[' + label + QStringLiteral("] ") + error);
        parts_.ai.forgetLastApiProbe();
    } else {
        parts_.captions.statusLine(u'[' + label + QStringLiteral("] 已恢复 / recovered"));
    }
    last = error;
}

// One pass over both engines, the notes first. `self` must be alive on entry, as it is used before
// the first wait. False tells tickLoop() to end, because the object went or the task was cancelled
// during a tick.
QCoro::Task<bool> SessionLoops::tickEngines(QPointer<SessionLoops> self,
                                            std::shared_ptr<CancellationToken> cancel) {
    const auto notes = self->parts_.notes.notes();
    const auto questions = self->parts_.notes.questions();
    const bool notesRan = (co_await awaitCore(notes->tick())).value_or(false);
    if (!self || cancel->isCancelled()) {
        co_return false;
    }
    NotesControl& control = self->parts_.notes;
    if (notesRan) {
        control.setNotesMarkdown(QString::fromStdString(notes->markdown()));
        self->reportEngineError(QString::fromStdString(notes->stats().lastError),
                                control.lastNotesError(), QStringLiteral("笔记/Notes"));
    }
    // Reached whether or not the notes engine had work, so a title does not depend on new notes in
    // this pass.
    if (self->maybeStartRunningTitle) {
        self->maybeStartRunningTitle();
    }
    self->watchAiFallback();

    const bool questionsRan = (co_await awaitCore(questions->tick())).value_or(false);
    if (!self || cancel->isCancelled()) {
        co_return false;
    }
    if (questionsRan) {
        QStringList asked;
        for (const auto& question : questions->questions()) {
            asked << QString::fromStdString(question);
        }
        // Counted before setQuestions() replaces the list. The new size is likewise read before
        // the items are moved away, so the log can compare the two.
        const std::size_t before = control.qaItems().size();
        std::vector<pelnor::QaItem> items = questions->items();
        const std::size_t after = items.size();
        const QString error = QString::fromStdString(questions->last_error());
        control.setQuestions(std::move(asked), std::move(items),
                             error.isEmpty() ? std::nullopt : std::optional(error));
        if (after != before) {
            self->services_.logInfo(QStringLiteral("[qa] items: %1 -> %2").arg(before).arg(after));
        }
        self->reportEngineError(error, control.lastQuestionsError(), QStringLiteral("问题/Q&A"));
    }
    co_return true;
}

QCoro::Task<> SessionLoops::tickLoop(QPointer<SessionLoops> self,
                                     std::shared_ptr<pelnor::Clock> clock,
                                     std::shared_ptr<CancellationToken> cancel) {
    while (self && !cancel->isCancelled()) {
        // The pause counts from the end of a pass: an engine pass of 3 s puts the next one 4 s
        // after its start. While listening it is 1 s even without AI, so the engines resume soon
        // after AI returns; in the demo or while paused it is 5 s.
        std::chrono::seconds pause = 5s;
        if (self->services_.demoLanguage) {
            pause = 5s;
        } else if (self->parts_.ai.aiAvailable() && self->parts_.recognizer.asrEnabled()) {
            if (!co_await tickEngines(self, cancel)) {
                co_return;
            }
            pause = 1s;
        } else {
            // The engines rest in this branch, but a switch to the on-device model or back is
            // still announced.
            self->watchAiFallback();
            pause = self->parts_.recognizer.asrEnabled() ? 1s : 5s;
        }
        co_await sleepFor(clock, pause, cancel);
    }
}

void SessionLoops::reportMinute() {
    perf_.perfReport(parts_.recognizer.asrEnabled(), parts_.translation.translateEnabled());
    // The source of the tagger may be unset or give none. The performance report has been made by
    // then, and the speaker figures and the audio dump are left out.
    const auto diarizer = speakerTagger ? speakerTagger() : nullptr;
    if (!diarizer) {
        return;
    }
    const SpeakerDiarizer::Stats stats = diarizer->takeStats();
    // An interval without lines writes no speaker figures; the dump below is tied to an active
    // session instead.
    if (stats.lines > 0) {
        services_.logInfo(QStringLiteral("[speaker] last 60s: %1 lines, %2 inferences, %3 ms "
                                         "total, %4 speakers")
                              .arg(stats.lines)
                              .arg(stats.inferences)
                              .arg(static_cast<long long>(stats.ms))
                              .arg(diarizer->activeSlotCount()));
    }
    if (parts_.session.eventActive()) {
        DebugAudioDump::write(services_, diarizer);
    }
}

QCoro::Task<> SessionLoops::reportLoop(QPointer<SessionLoops> self,
                                       std::shared_ptr<pelnor::Clock> clock,
                                       std::shared_ptr<CancellationToken> cancel) {
    // The sleep comes first, so the first report is due one interval after the start.
    while (!cancel->isCancelled()) {
        // A cancel that cuts the sleep short still lets this pass report once.
        co_await sleepFor(clock, kReportInterval, cancel);
        if (!self) {
            co_return;
        }
        self->reportMinute();
    }
}

} // namespace corvela
