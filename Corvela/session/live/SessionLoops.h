#pragma once

#include "async/MainTask.h"
#include "settings/PerfMonitor.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace pelnor {
class Clock;
} // namespace pelnor

namespace corvela {

class AiConcern;
class AudioControl;
class CaptionControl;
class NotesControl;
class RecognizerControl;
class SessionControl;
class SpeakerDiarizer;
class TranslationControl;
struct Services;

// The controller's work on a clock rather than on events, started once at launch and
// stopped at quit; between sessions the loops keep running and only act when the flags
// allow it. Three loops, each a main-thread task that holds this object weakly and sleeps on
// the injected clock:
//   levels  every 0.1 s while listening: the level meter gets the recent audio's 60 bars;
//   ticks   while the language model is available and listening is on, every second: the
//           notes and questions engines tick, their results are published, their errors
//           reported once per change, the fallback to the on-device model announced and the
//           running title given its turn; otherwise every 1 s (listening) or 5 s;
//   report  every 60 s: the performance line, the speaker diarizer's figures, and on request
//           a dump of the diarizer's recent audio into the log folder.
// Main thread only.
class SessionLoops : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLevelsInterval{100};
    static constexpr std::chrono::seconds kReportInterval{60};
    static constexpr int kBars = 60;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        AudioControl& audio;
        RecognizerControl& recognizer;
        CaptionControl& captions;
        NotesControl& notes;
        TranslationControl& translation;
        SessionControl& session;
        AiConcern& ai;
    };

    SessionLoops(Services& services, Parts parts, QObject* parent = nullptr);
    ~SessionLoops() override;

    // The hooks below reach into the controller, which owns this part and outlives every call.
    // The live speaker diarizer, if any. Set once by the controller.
    std::function<std::shared_ptr<SpeakerDiarizer>()> speakerTagger;
    // The running title's turn in each pass of the ticks loop; none until it is set.
    std::function<void()> maybeStartRunningTitle;

    // Cancels the loops that run and starts all three afresh.
    void startPeriodicTasks();
    // Cancels all three; nothing restarts them but startPeriodicTasks().
    void stopPeriodicTasks();

    const MainTask& levelsTask() const { return levelsTask_; }
    const MainTask& notesTask() const { return notesTask_; }
    const MainTask& perfTask() const { return perfTask_; }

    // 300 for a microphone whose name contains "blackhole" in any case, else 15.
    [[nodiscard]] float meterGain() const;
    // One tick of the level meter.
    void levelsTick();
    // Announces a change of the language model's fallback to the on-device model.
    void watchAiFallback();
    // Reports `error` once while it stays the same: a status line when it appears, one when
    // it clears; `last` is the text last reported and becomes `error`.
    void reportEngineError(const QString& error, QString& last, const QString& label);

private:
    static QCoro::Task<> levelsLoop(QPointer<SessionLoops> self,
                                    std::shared_ptr<pelnor::Clock> clock,
                                    std::shared_ptr<CancellationToken> cancel);
    static QCoro::Task<> tickLoop(QPointer<SessionLoops> self, std::shared_ptr<pelnor::Clock> clock,
                                  std::shared_ptr<CancellationToken> cancel);
    static QCoro::Task<> reportLoop(QPointer<SessionLoops> self,
                                    std::shared_ptr<pelnor::Clock> clock,
                                    std::shared_ptr<CancellationToken> cancel);
    // The notes and questions engines' ticks; false when the loop is to end.
    static QCoro::Task<bool> tickEngines(QPointer<SessionLoops> self,
                                         std::shared_ptr<CancellationToken> cancel);
    void reportMinute();

    Services& services_;
    Parts parts_;
    PerfMonitor perf_;
    bool wasUsingFallback_ = false;
    MainTask levelsTask_;
    MainTask notesTask_;
    MainTask perfTask_;
};

} // namespace corvela
