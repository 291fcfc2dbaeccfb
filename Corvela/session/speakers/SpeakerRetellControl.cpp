/*
 * Works out the speakers of a saved transcript again from its audio, writes them into the record
 * and can put the former ones back. retellSpeakers checks that work may start, publishes the
 * running state and starts the coroutine run, which computes the labels on the blocking pool. When
 * they arrive, run clears the running state, loads the record under a hold, applies the names and
 * writes it, and only then keeps an undo copy. Success and failure are published as a result, a
 * cancelled run publishes none. undoRetellSpeakers uses the copy up and compares line times before
 * it changes a speaker.
 */
#include "session/speakers/SpeakerRetellControl.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "records/RecordFiles.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/SessionControl.h"
#include "session/records/ImportControl.h"
#include "session/records/RecordEditControl.h"
#include "speakers/relabel/FileRecordingReader.h"
#include "speakers/relabel/SpeakerLabels.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace corvela {

void SpeakerRetellProgress::setFraction(double fraction) {
    if (fraction != fraction_) {
        fraction_ = fraction;
        emit fractionChanged();
    }
}

SpeakerRetellControl::SpeakerRetellControl(Services& services, Parts parts, DiarizerModels models,
                                           QObject* parent)
    : QObject(parent), services_(services), parts_(parts), models_(std::move(models)) {
    // The check reads retell_ at each call, so it follows the start and end of a run without being
    // registered again.
    parts_.edits.addInUseCheck(
        [this](const QString& key) { return retell_ && retell_->id == key; });
}

// The coroutine may still be waiting for its job; it holds a QPointer, finds it null afterwards
// and leaves.
SpeakerRetellControl::~SpeakerRetellControl() {
    work_.cancel();
}

void SpeakerRetellControl::setRetell(std::optional<SpeakerRetell> retell) {
    if (retell != retell_) {
        retell_ = std::move(retell);
        emit speakerRetellChanged();
    }
}

void SpeakerRetellControl::setResult(std::optional<SpeakerRetellResult> result) {
    if (result != result_) {
        result_ = std::move(result);
        emit speakerRetellResultChanged();
    }
}

// Gives the audio path for a record name ending in ".md", and no value if the record cannot be
// located or the audio is not an existing file.
std::optional<QString> SpeakerRetellControl::recordingOf(const QString& project,
                                                         const QString& name) const {
    if (!name.endsWith(QStringLiteral(".md"))) {
        return std::nullopt;
    }
    const auto files = RecordFiles::locate(parts_.knowledge.kbRoot(), project, name);
    if (!files || !QFileInfo(files->audio).isFile()) {
        return std::nullopt;
    }
    return files->audio;
}

// The conditions are tested from left to right and stop at the first that fails, so files are
// looked at and the record is loaded only after the checks of state and models have passed.
bool SpeakerRetellControl::canRetellSpeakers(const QString& project, const QString& name) const {
    return !retell_ && !parts_.session.eventActive() && !parts_.imports.importBusy() &&
           !models_().empty() && recordingOf(project, name) &&
           parts_.edits.loadTranscriptRecord(project, name);
}

void SpeakerRetellControl::retellSpeakers(const QString& project, const QString& name) {
    if (!canRetellSpeakers(project, name)) {
        return;
    }
    // canRetellSpeakers has just found the list not empty, which front() below relies on.
    const std::vector<pelnor::speech::SpeakerDiarizerModel> models = models_();
    const QString id = RecordEditControl::recordKey(project, name);
    // Set before the work starts: run and its progress callback compare their id with retell_ and
    // would otherwise drop what they have.
    setRetell(SpeakerRetell{id});
    progress_.setFraction(0);
    setResult(std::nullopt);
    undo_.reset();
    services_.logInfo(QStringLiteral("[speaker] saved record: telling its speakers apart again "
                                     "from the recording (") +
                      QString::fromStdString(models.front().displayName()) + u')');
    const QString recording = *recordingOf(project, name);
    QPointer<SpeakerRetellControl> self = this;
    work_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return run(self, project, name, recording, models, std::move(cancel));
    });
}

// retell_ stays set here; run clears it when the job comes back, and until then no other
// re-telling can start.
void SpeakerRetellControl::cancelRetell() {
    work_.cancel();
}

QCoro::Task<> SpeakerRetellControl::run(QPointer<SpeakerRetellControl> self, QString project,
                                        QString name, QString recording,
                                        std::vector<pelnor::speech::SpeakerDiarizerModel> models,
                                        std::shared_ptr<CancellationToken> cancel) {
    const QString id = RecordEditControl::recordKey(project, name);
    const auto started = self->services_.clock->monotonic();
    SpeakerLabels::Job job{
        .progress =
            [self, id](double fraction) {
                // The callback comes from the job's thread, so it is queued to the application
                // object's thread and self is looked at only there. The application serves as
                // context because the control may be gone by then. The id test drops a late
                // fraction that belongs to another record.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, id, fraction] {
                        if (self && self->retell_ && self->retell_->id == id) {
                            self->progress_.setFraction(fraction);
                        }
                    },
                    Qt::QueuedConnection);
            },
        .cancel = cancel,
        .clock = self->services_.clock,
        .log = self->services_.log,
    };
    const auto timeline =
        SpeakerLabels::timelineModels(models, self->services_.device.belowHardwareLine);
    // The job gets copies of the path, timeline and callbacks, so it can finish even if the
    // control is destroyed meanwhile.
    const auto labelled = co_await awaitCore(pelnor::spawn_blocking([recording, timeline, job] {
        FileRecordingReader reader(QFile::encodeName(recording).toStdString());
        return SpeakerLabels::compute(reader, timeline, job);
    }));
    if (!self || !self->retell_ || self->retell_->id != id) {
        co_return;
    }
    // Cleared ahead of the exits below, so a cancelled or failed run does not block the next one.
    self->setRetell(std::nullopt);
    const bool cancelled = cancel->isCancelled();
    // There are two layers: the outer one is empty when the job itself failed, the inner one when
    // compute reported an error. They carry their texts in different forms, hence the choice in
    // the call to fail.
    if (!labelled || !*labelled) {
        const bool stopped = cancelled || (labelled && labelled->error().kind ==
                                                           SpeakerLabels::Failure::Kind::cancelled);
        if (stopped) {
            self->services_.logInfo(
                QStringLiteral("[speaker] saved record: telling apart cancelled"));
            co_return;
        }
        self->fail(id, labelled ? labelled->error().description
                                : QString::fromStdString(labelled.error().display()));
        co_return;
    }
    // The token can be set after compute has already succeeded. The labels are then thrown away
    // and the record is not touched.
    if (cancelled) {
        self->services_.logInfo(QStringLiteral("[speaker] saved record: telling apart cancelled"));
        co_return;
    }
    const SpeakerLabels& labels = **labelled;
    // Read, relabelled and written in one go: an edit or a pass over the record waits.
    const auto held = self->parts_.edits.holdRecord(project, name);
    // Loaded after the long computation and not before it, so the names are applied to the record
    // as it is now.
    auto editable = self->parts_.edits.loadTranscriptRecord(project, name);
    if (!editable) {
        self->fail(id,
                   L10n::text(QStringLiteral("这条记录正在被写入 / the record is being written")));
        co_return;
    }
    TranscriptRecord& value = editable->value;
    const auto lineLabels = labels.lineSpeakers(
        value, value.audioSpans.value_or(std::vector<TranscriptRecord::AudioSpan>{}));
    // Serves twice: speakerNames matches the old names with the new labels, and the undo copy
    // keeps it as the state before.
    std::vector<std::optional<QString>> previous;
    for (const TranscriptRecord::Line& line : value.lines) {
        previous.push_back(line.speaker);
    }
    // previous and lineLabels follow the order of value.lines, and the result must too: the loop
    // below reads names[i] for line i.
    const auto names = SpeakerLabels::speakerNames(previous, lineLabels);
    int changed = 0;
    for (std::size_t i = 0; i < value.lines.size(); ++i) {
        if (names[i] != value.lines[i].speaker) {
            value.lines[i].speaker = names[i];
            ++changed;
        }
    }
    // Counted after the names were applied, leaving out lines without a speaker: Anna, none, Ben,
    // Anna gives 2.
    std::set<QString> distinct;
    for (const TranscriptRecord::Line& line : value.lines) {
        if (line.speaker) {
            distinct.insert(*line.speaker);
        }
    }
    const int speakers = static_cast<int>(distinct.size());
    const auto silent = std::ranges::count_if(
        lineLabels, [](const std::optional<int>& label) { return !label.has_value(); });
    const double seconds =
        std::chrono::duration<double>(self->services_.clock->monotonic() - started).count();
    self->services_.logInfo(QString::asprintf(
        "[speaker] saved record: %d of %d line(s) relabelled, %d speaker(s), %d line(s) without "
        "a voice, %.0fs of work",
        changed, static_cast<int>(value.lines.size()), speakers, static_cast<int>(silent),
        seconds));
    // Without a changed line nothing is written and no undo copy is made, but a result with 0
    // changes is still published.
    if (changed > 0) {
        if (!self->parts_.edits.writeTranscriptRecord(value, editable->transcript,
                                                      editable->json)) {
            self->fail(id, self->parts_.knowledge.kbStatusText().isEmpty()
                               ? L10n::text(QStringLiteral("保存失败 / saving failed"))
                               : self->parts_.knowledge.kbStatusText());
            co_return;
        }
        // Made only after the write succeeded, so an undo never refers to speakers that were not
        // saved. The times are kept to recognize the same lines later.
        Undo undo{.id = id, .before = std::move(previous)};
        for (const TranscriptRecord::Line& line : value.lines) {
            undo.times.push_back(line.t);
            undo.after.push_back(line.speaker);
        }
        self->undo_ = std::move(undo);
    }
    self->setResult(SpeakerRetellResult{.id = id, .changed = changed, .speakers = speakers});
}

// Ends a run with a result that carries the text; changed and speakers keep their default of 0.
void SpeakerRetellControl::fail(const QString& id, const QString& text) {
    services_.logWarning(QStringLiteral("[speaker] saved record: speakers not told apart again: ") +
                         text);
    setResult(SpeakerRetellResult{.id = id, .failure = text});
}

bool SpeakerRetellControl::undoRetellSpeakers(const QString& project, const QString& name) {
    if (!undo_ || undo_->id != RecordEditControl::recordKey(project, name)) {
        return false;
    }
    // Held from loading to writing, so the lines compared below are the ones written back.
    const auto held = parts_.edits.holdRecord(project, name);
    auto editable = parts_.edits.loadTranscriptRecord(project, name);
    if (!editable) {
        return false;
    }
    // Taken out before the lines are compared, so the copy is used up even if the undo is refused
    // below.
    const Undo undo = std::move(*undo_);
    undo_.reset();
    TranscriptRecord& value = editable->value;
    // The line count and every time must be equal. This is also what lets the loop below use one
    // index for the lines, before and after: 41 lines against 40 kept times is refused.
    const bool sameLines =
        value.lines.size() == undo.times.size() &&
        std::ranges::equal(value.lines, undo.times, {}, &TranscriptRecord::Line::t);
    if (!sameLines) {
        parts_.knowledge.setKbStatus(Wording::of(QStringLiteral(
            "记录的转写已经变了，说话人无法撤销 / The record's transcript changed since; the "
            "speakers cannot be put back")));
        services_.logWarning(
            QStringLiteral("[speaker] saved record: undo refused, the lines changed meanwhile"));
        return false;
    }
    // Only what the re-telling set: a speaker named by hand since stays.
    for (std::size_t i = 0; i < value.lines.size(); ++i) {
        // If the re-telling changed Anna to Ben, a line that still says Ben goes back to Anna,
        // while one since renamed to Carl is left alone.
        if (value.lines[i].speaker == undo.after[i]) {
            value.lines[i].speaker = undo.before[i];
        }
    }
    services_.logInfo(QStringLiteral("[speaker] saved record: speakers put back as they were"));
    return parts_.edits.writeTranscriptRecord(value, editable->transcript, editable->json);
}

} // namespace corvela
