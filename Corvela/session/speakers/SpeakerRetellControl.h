#pragma once

#include "async/CancellationToken.h"
#include "async/MainTask.h"
#include "diarization/SpeakerDiarizerModel.h"
#include "records/TranscriptRecord.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

class ImportControl;
class KnowledgeControl;
class RecordEditControl;
class SessionControl;
struct Services;

// The progress of the running re-telling, an object of its own that views watch.
class SpeakerRetellProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(double fraction READ fraction NOTIFY fractionChanged)

public:
    double fraction() const { return fraction_; }
    void setFraction(double fraction);

signals:
    void fractionChanged();

private:
    double fraction_ = 0;
};

// Telling the speakers of a saved record apart again from its kept recording: the diarizer
// runs over the whole file offline, every transcript line gets the speaker heard during it,
// names the user gave are kept, and one step of undo puts the lines back. Only the record
// JSON and the companion transcript change; the record document, its notes and the
// recording stay as they are.
//
// One re-telling at a time, for any record; while it runs the record counts as in use. Main
// thread; the diarization runs on the runtime's blocking pool and is cancelled by the
// reader's cancel action and by the start of a live session.
class SpeakerRetellControl : public QObject {
    Q_OBJECT

public:
    // The record being worked on: its key "project/name".
    struct SpeakerRetell {
        QString id;
        bool operator==(const SpeakerRetell&) const = default;
    };
    struct SpeakerRetellResult {
        QString id;
        int changed = 0;  // lines whose speaker changed
        int speakers = 0; // distinct speaker names afterwards
        std::optional<QString> failure;
        bool operator==(const SpeakerRetellResult&) const = default;
    };

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        RecordEditControl& edits;
        SessionControl& session;
        ImportControl& imports;
    };

    // The installed diarizer models, preferred first (the fallback after it).
    using DiarizerModels = std::function<std::vector<pelnor::speech::SpeakerDiarizerModel>()>;

    SpeakerRetellControl(Services& services, Parts parts, DiarizerModels models,
                         QObject* parent = nullptr);
    ~SpeakerRetellControl() override;

    const std::optional<SpeakerRetell>& speakerRetell() const { return retell_; }
    const std::optional<SpeakerRetellResult>& speakerRetellResult() const { return result_; }
    SpeakerRetellProgress& speakerRetellProgress() { return progress_; }
    // The running work; done once its result was taken.
    const MainTask& speakerRetellWork() const { return work_; }

    // False while one runs, a session runs or an import recognizes; without a diarizer
    // model, a kept recording, or a record that may be edited now.
    [[nodiscard]] bool canRetellSpeakers(const QString& project, const QString& name) const;
    // Starts the work and returns at once; nothing when it may not start.
    void retellSpeakers(const QString& project, const QString& name);
    // Asks the running work to stop; it ends without a result.
    void cancelRetell();
    // Puts back the speakers the last re-telling that changed any gave, on the lines that
    // still have them; whatever else changed since (a corrected line, a speaker named by
    // hand) stays. False for another record or when the record may not be edited now (the
    // copy is kept), and when its lines are no longer the ones re-told (recognized again):
    // then the reason is in kbStatus.
    bool undoRetellSpeakers(const QString& project, const QString& name);
    // The result was shown to the user: it is not shown again.
    void clearResult() { setResult(std::nullopt); }

signals:
    void speakerRetellChanged();
    void speakerRetellResultChanged();

private:
    // What one re-telling changed: each line's time, and its speaker before and after.
    struct Undo {
        QString id;
        std::vector<double> times;
        std::vector<std::optional<QString>> before;
        std::vector<std::optional<QString>> after;
    };

    static QCoro::Task<> run(QPointer<SpeakerRetellControl> self, QString project, QString name,
                             QString recording,
                             std::vector<pelnor::speech::SpeakerDiarizerModel> models,
                             std::shared_ptr<CancellationToken> cancel);
    void fail(const QString& id, const QString& text);
    void setRetell(std::optional<SpeakerRetell> retell);
    void setResult(std::optional<SpeakerRetellResult> result);
    [[nodiscard]] std::optional<QString> recordingOf(const QString& project,
                                                     const QString& name) const;

    Services& services_;
    Parts parts_;
    DiarizerModels models_;
    std::optional<SpeakerRetell> retell_;
    std::optional<SpeakerRetellResult> result_;
    SpeakerRetellProgress progress_;
    MainTask work_;
    std::optional<Undo> undo_;
};

} // namespace corvela
