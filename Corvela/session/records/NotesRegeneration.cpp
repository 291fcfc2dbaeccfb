/*
 * Turns a saved record's transcript into new notes and, outside a session, new questions and
 * answers, then saves them into the record document. Both entry points, one record with streamed
 * progress or a project's records in sequence, end in regenerateNotes, which gathers the
 * transcript, awaits the notes engine, awaits the questions engine and saves last. The two
 * published states double as locks: while either is set, both entry points refuse to start. Each
 * await may outlive this object or see a session begin, so a QPointer is tested after every one
 * and the session is asked about again before shared state is touched.
 */
#include "session/records/NotesRegeneration.h"

#include "async/CoreAwait.h"
#include "languages/Graphemes.h"
#include "languages/L10n.h"
#include "records/RecordFiles.h"
#include "records/RecordSections.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"
#include "records/TranscriptRecord.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/SortOrders.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/SessionControl.h"
#include "session/notes/NotesControl.h"
#include "session/records/RecordAccess.h"
#include "session/records/RegenerationSink.h"
#include "session/vocabulary/VocabularyControl.h"
#include "session/vocabulary/VocabularyInForce.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace corvela {

namespace {

// Compared with the record's text to tell whether it already holds questions and answers, so it
// has to match the heading in the documents character for character.
const QString kQaHeading = QStringLiteral("## 问答 / Q&A");

QString nameOf(const pelnor::KbFile& record) {
    return QString::fromStdString(record.name);
}

QString projectOf(const pelnor::KbFile& record) {
    return QString::fromStdString(record.project);
}

} // namespace

NotesRegeneration::NotesRegeneration(
    Services& services, Parts parts,
    std::function<bool(const QString&, const QString&)> recordInUse, QObject* parent)
    : QObject(parent), services_(services), parts_(parts), recordInUse_(std::move(recordInUse)) {}

// Ties progress reports to the record they belong to: showRegenerationProgress compares this id
// with the one being shown.
QString NotesRegeneration::regenerationId(const pelnor::KbFile& record) {
    return projectOf(record) + u'/' + nameOf(record);
}

// The name is judged before the disk is touched. The companion transcript has to exist; a record
// that has only its JSON or its own transcript section does not qualify for a project run.
bool NotesRegeneration::isRegenerable(const QString& kbRoot, const pelnor::KbFile& file) {
    const QString name = nameOf(file);
    if (RecordSections::recordStampPrefix(name).isEmpty() ||
        !name.endsWith(QStringLiteral(".md"))) {
        return false;
    }
    const auto files = RecordFiles::locate(kbRoot, projectOf(file), name);
    return files && QFileInfo::exists(files->transcript);
}

// Monotonic, so a change of the system's time can neither hold back nor hurry the throttled
// progress.
std::chrono::steady_clock::time_point NotesRegeneration::now() const {
    return services_.clock->monotonic();
}

// The signal goes out after the value is stored and only on a real change, so a listener reads the
// new state and repeated equal reports cost nothing.
void NotesRegeneration::setNotesRegeneration(std::optional<Regeneration> value) {
    if (value != notesRegeneration_) {
        notesRegeneration_ = std::move(value);
        emit notesRegenerationChanged();
    }
}

void NotesRegeneration::setRegeneration(std::optional<Progress> value) {
    if (value != regeneration_) {
        regeneration_ = std::move(value);
        emit regenerationChanged();
    }
}

QCoro::Task<bool> NotesRegeneration::regenerateRecordNotes(pelnor::KbFile record) {
    // An empty recordInUse_ counts as "not in use". The test and the setting of notesRegeneration_
    // below have no await between them, so two calls on the main thread cannot both get through.
    if (notesRegeneration_ || regeneration_ ||
        (recordInUse_ && recordInUse_(projectOf(record), nameOf(record)))) {
        co_return false;
    }
    const QString id = regenerationId(record);
    notesRegenerationShownAt_ = now();
    setNotesRegeneration(Regeneration{
        .id = id, .status = QStringLiteral("连接模型 / contacting the model"), .text = {}});
    // The report callback can be called after this object is gone, so it holds the QPointer and
    // the id by value rather than `this`.
    QPointer<NotesRegeneration> self(this);
    const auto text =
        co_await regenerateNotes(record, [self, id](const QString& status, const QString& text) {
            if (self) {
                self->showRegenerationProgress(id, status, text);
            }
        });
    if (!self) {
        co_return false;
    }
    // Cleared on success and failure alike; this lifts the lock for the next regeneration, and
    // reports that arrive later find no state to change.
    setNotesRegeneration(std::nullopt);
    co_return text.has_value();
}

void NotesRegeneration::showRegenerationProgress(const QString& id, const QString& status,
                                                 const QString& text) {
    // Drops a report that comes after the end or belongs to another record.
    if (!notesRegeneration_ || notesRegeneration_->id != id) {
        return;
    }
    const bool sameStatus = status == notesRegeneration_->status;
    // A dropped report is not queued; the next one that passes shows its own text. With 500 ms,
    // reports at 0, 200 and 600 ms under one status show the first and the third.
    if (sameStatus && now() - notesRegenerationShownAt_ < kShownEvery) {
        return;
    }
    // Under an unchanged status a shorter text keeps the longer one on screen; a new status takes
    // its text as it comes, even if shorter.
    const QString shown = sameStatus && text.size() < notesRegeneration_->text.size()
                              ? notesRegeneration_->text
                              : text;
    const Regeneration next{.id = id, .status = status, .text = shown};
    if (next == *notesRegeneration_) {
        return;
    }
    notesRegenerationShownAt_ = now();
    setNotesRegeneration(next);
}

QCoro::Task<std::optional<NotesRegeneration::Progress>>
NotesRegeneration::regenerateAllRecords(QString project, Filter filter) {
    // Unlike a single record's regeneration, a project run does not start during a session. One
    // that begins later does not stop the run; the remaining records then get new notes and keep
    // their questions and answers.
    if (parts_.session.eventActive() || regeneration_ || notesRegeneration_) {
        co_return std::nullopt;
    }
    const QString root = parts_.knowledge.kbRoot();
    // Entries are copied, so the run keeps its list and its total even when the knowledge base's
    // files change during the awaits.
    std::vector<pelnor::KbFile> records;
    for (const pelnor::KbFile& file : parts_.knowledge.kb()->files()) {
        if (projectOf(file) == project && isRegenerable(root, file) && (!filter || filter(file))) {
            records.push_back(file);
        }
    }
    SortOrders::newestNameFirst(records);
    const int total = static_cast<int>(records.size());
    setRegeneration(
        Progress{.project = project, .done = 0, .total = total, .current = {}, .failed = {}});
    services_.logInfo(
        QStringLiteral("[notes] regenerating %1 record(s) of %2").arg(total).arg(project));

    QPointer<NotesRegeneration> self(this);
    QStringList failed;
    for (int i = 0; i < total; ++i) {
        const QString name = nameOf(records[i]);
        // `done` counts finished records while `current` names the one at work: for the second of
        // three this publishes 1 of 3, and 2 of 3 once it ends, failed or not.
        setRegeneration(Progress{
            .project = project, .done = i, .total = total, .current = name, .failed = failed});
        // The empty report picks the engine's unstreamed call. Awaiting each record before the
        // next keeps two of them from sharing the live text and the questions engine at once.
        const auto text = co_await regenerateNotes(records[i], {});
        if (!self) {
            co_return std::nullopt;
        }
        if (!text) {
            failed.append(name);
        }
        setRegeneration(Progress{
            .project = project, .done = i + 1, .total = total, .current = name, .failed = failed});
    }

    setRegeneration(std::nullopt);
    // Set after the loop, so the tally replaces the status lines the single records left. The
    // numbered placeholders let the Chinese text put the project before the count: 3 and "Alpha"
    // give 「Alpha」的 3 条.
    parts_.knowledge.setKbStatus(
        failed.isEmpty()
            ? Wording::pair(QStringLiteral("「%2$@」的 %1$@ 条记录已重新生成"),
                            total == 1 ? QStringLiteral("%@ record of %@ regenerated")
                                       : QStringLiteral("%@ records of %@ regenerated"),
                            {QString::number(total), project})
            : Wording::pair(QStringLiteral("「%@」重新生成完成，%@ 条失败"),
                            QStringLiteral("Regeneration of %@ finished, %@ failed"),
                            {project, QString::number(failed.size())}));
    services_.logInfo(QStringLiteral("[notes] regeneration of %1 done: %2 record(s), %3 failed")
                          .arg(project)
                          .arg(total)
                          .arg(failed.size()));
    co_return Progress{
        .project = project, .done = total, .total = total, .current = {}, .failed = failed};
}

NotesRegeneration::Transcript
NotesRegeneration::regenerationTranscript(const pelnor::KbFile& record) const {
    const QString project = projectOf(record);
    const QString name = nameOf(record);
    const QString root = parts_.knowledge.kbRoot();
    const auto files = RecordFiles::locate(root, project, name);
    Transcript transcript;

    // First choice, as only the JSON carries line times. When it cannot be opened or decoded, or
    // has no lines, the text stays empty and the sources below are tried in turn.
    if (const auto sidecar = parts_.access.recordSidecarURL(project, name)) {
        QFile file(*sidecar);
        if (file.open(QIODevice::ReadOnly)) {
            if (const auto decoded = TranscriptRecord::fromJson(file.readAll())) {
                QStringList lines;
                for (const TranscriptRecord::Line& line : decoded->lines) {
                    // `t` is in seconds from the record's start: with a start of 10:00:00 local
                    // time, 12.5 becomes 12500 ms and the line reads "[10:00:12]".
                    const QDateTime at =
                        decoded->start.addMSecs(static_cast<qint64>(line.t * 1000)).toLocalTime();
                    lines.append(u'[' + at.toString(QStringLiteral("HH:mm:ss")) +
                                 QStringLiteral("] ") +
                                 (line.speaker ? *line.speaker + QStringLiteral(": ") : QString()) +
                                 line.text);
                }
                transcript.text = lines.join(u'\n');
                if (decoded->isTimed()) {
                    // Start in Unix seconds with its milliseconds kept, so that adding `t` gives
                    // each line's absolute time; one entry per line, in the order of the text.
                    const double start =
                        static_cast<double>(decoded->start.toMSecsSinceEpoch()) / 1000;
                    for (const TranscriptRecord::Line& line : decoded->lines) {
                        transcript.times.push_back(start + line.t);
                    }
                }
            }
        }
    }
    if (transcript.text.isEmpty() && files && name.endsWith(QStringLiteral(".md")) &&
        QFileInfo::exists(files->transcript)) {
        transcript.text =
            TranscriptFile::textLines(SavedRecord::readText(files->transcript)).join(u'\n');
    }
    // Last source: everything in the document after the heading, to its end. The first element of
    // the split is what remains of the heading's own line, hence removeFirst.
    if (transcript.text.isEmpty() && files) {
        const QString document = SavedRecord::readText(files->document);
        const QString heading = QStringLiteral("## 转写 / Transcript");
        if (const qsizetype at = document.indexOf(heading); at >= 0) {
            QStringList lines = document.mid(at + heading.size()).split(u'\n');
            lines.removeFirst();
            lines.removeIf(
                [](const QString& line) { return line.startsWith(QStringLiteral("  → ")); });
            transcript.text = lines.join(u'\n');
        }
    }

    // Built from the vocabulary as it stands now, so corrections made after the meeting reach the
    // new notes. Applying it line by line keeps the lines in step with `times`.
    const Vocabulary::Corrector corrector =
        VocabularyInForce::of(parts_.vocabulary.globalVocabulary(), root, project).corrector();
    QStringList lines = transcript.text.split(u'\n');
    for (QString& line : lines) {
        line = corrector.apply(line);
    }
    transcript.text = lines.join(u'\n');
    return transcript;
}

QCoro::Task<std::optional<QString>> NotesRegeneration::regenerateNotes(pelnor::KbFile record,
                                                                       Report progress) {
    const QString name = nameOf(record);
    const QString project = projectOf(record);
    KnowledgeControl& knowledge = parts_.knowledge;
    const auto files = RecordFiles::locate(knowledge.kbRoot(), project, name);
    if (!files) {
        knowledge.setKbFailure(files.error());
        co_return std::nullopt;
    }
    const QString document = files->document;
    // Kept as the reference for `finish`, which compares the file with it before saving, and as
    // the base the new notes are put into. It has to be read before the first await.
    const QString text = SavedRecord::readText(document);
    const Transcript transcript = regenerationTranscript(record);
    const qsizetype length = Graphemes::count(transcript.text);
    // Counts graphemes of the whole text, including the time stamps and speaker names of lines
    // built from the JSON. 50 is refused, 51 goes on.
    if (length < kMinimumTranscript) {
        knowledge.setKbStatus(
            Wording::pair(QStringLiteral("这条记录没有可用的转写"),
                          QStringLiteral("This record has no transcript to work from")));
        co_return std::nullopt;
    }
    services_.logInfo(
        QStringLiteral("[notes] regenerating %1: %2 chars of transcript").arg(name).arg(length));

    QPointer<NotesRegeneration> self(this);
    const auto notesEngine = parts_.notes.notes();
    // Made before the await: a conditional expression inside one loses its temporaries.
    pelnor::Future<std::string> writing =
        progress ? notesEngine->summarize_streaming(transcript.text.toStdString(),
                                                    std::make_shared<RegenerationSink>(progress))
                 : notesEngine->summarize(transcript.text.toStdString());
    const auto written = co_await awaitCore(std::move(writing));
    if (!self) {
        co_return std::nullopt;
    }
    if (!written) {
        services_.logWarning(QStringLiteral("[notes] regeneration failed for ") + name +
                             QStringLiteral(": ") +
                             QString::fromStdString(written.error().display()));
        knowledge.setKbStatus(Wording::pair(QStringLiteral("重新生成失败：%@"),
                                            QStringLiteral("Regeneration failed: %@"),
                                            {errorMessage(written.error())}));
        co_return std::nullopt;
    }
    const QString notes = QString::fromStdString(*written);
    services_.logInfo(
        QStringLiteral("[notes] regenerated %1: %2 chars").arg(name).arg(Graphemes::count(notes)));

    // Writes the record whole, over the text it was read with: a record the user renamed,
    // moved or edited meanwhile is left as it is now, never written back at its old path.
    auto finish = [&](const QString& whole) -> std::optional<QString> {
        // Both refusals return none, so a project run lists the record among its failed ones even
        // though the model did write notes.
        if (!QFileInfo::exists(document) || SavedRecord::readText(document) != text) {
            services_.logWarning(QStringLiteral("[notes] ") + name +
                                 QStringLiteral(" moved or changed during its regeneration; "
                                                "the new notes are not written"));
            knowledge.setKbStatus(Wording::pair(
                QStringLiteral("「%@」在重新生成时被移动或修改，新笔记未写入"),
                QStringLiteral("%@ was moved or changed while its notes were regenerated; the new "
                               "notes were not written"),
                {name}));
            return std::nullopt;
        }
        if (const auto failed = parts_.knowledge.saveKbDocument(whole, document, true)) {
            knowledge.setKbFailure(*failed);
            return std::nullopt;
        }
        knowledge.setKbStatus(Wording::pair(QStringLiteral("已重新生成「%@」的笔记"),
                                            QStringLiteral("Notes regenerated for %@"), {name}));
        return whole;
    };

    // The questions engine and the live text belong to the running session, so only the notes are
    // replaced; passing no section keeps the record's questions and answers.
    if (parts_.session.eventActive()) {
        co_return finish(RecordSections::rebuildRecordNotes(text, notes, std::nullopt));
    }
    if (progress) {
        progress(L10n::text(QStringLiteral("提取问题并回答 / extracting and answering questions")),
                 notes);
    }
    std::vector<std::string> questionLines;
    QStringList liveLines;
    for (const QString& line : transcript.text.split(u'\n')) {
        QString plain = line;
        // Takes off the time stamp: in "[10:15:02] Ann: hello" the "] " is at 9, so the text from
        // 11 on remains, "Ann: hello". Empty lines stay in the list, as leaving them out would
        // shift the lines against their times.
        if (const qsizetype close = line.indexOf(QStringLiteral("] "));
            line.startsWith(u'[') && close >= 0) {
            plain = line.mid(close + 2);
        }
        questionLines.push_back(plain.toStdString());
        liveLines.append(plain);
    }
    knowledge.kb()->set_live_text(liveLines.join(u'\n').toStdString());

    // The record stays whole on disk while the questions are answered (a model call that a
    // crash or a quit may cut short): nothing of it is lost before its new text is written.
    // Answers come from the record's project; a refresh meanwhile keeps them there.
    const std::function<void()> restoreRetrieval = knowledge.overrideRetrievalProject(project);

    // Times are used only when there is exactly one per line. A line whose text contains a line
    // break splits in two, and a transcript from the Markdown has no times; both give an empty
    // list instead of misplaced times.
    std::vector<double> times =
        transcript.times.size() == questionLines.size() ? transcript.times : std::vector<double>{};
    const auto questions = parts_.notes.questions();
    const auto rebuilt =
        co_await awaitCore(questions->rebuild(std::move(questionLines), std::move(times)));
    if (!self) {
        co_return std::nullopt;
    }
    // A session that started meanwhile keeps its own questions and live text.
    const bool sessionStarted = parts_.session.eventActive();
    std::optional<QString> section;
    if (rebuilt) {
        const auto answered = std::ranges::count_if(
            *rebuilt, [](const pelnor::QaItem& item) { return !item.answer.empty(); });
        services_.logInfo(QStringLiteral("[qa] rebuilt for %1: %2 question(s), %3 answered")
                              .arg(name)
                              .arg(rebuilt->size())
                              .arg(answered));
        section = RecordSections::qaSectionMarkdown(*rebuilt);
        // An empty result would wipe out answers the record already has, so the section is reset
        // to none, which leaves them in place.
        if (section->isEmpty() && text.contains(kQaHeading)) {
            services_.logWarning(QStringLiteral("[qa] rebuild found no questions for ") + name +
                                 QStringLiteral("; keeping the record's Q&A"));
            section.reset();
        }
    } else {
        // Not fatal: `section` stays none, and the new notes are still saved beside the old
        // questions and answers.
        services_.logWarning(QStringLiteral("[qa] rebuild failed for ") + name +
                             QStringLiteral(": ") +
                             QString::fromStdString(rebuilt.error().display()));
    }
    if (!sessionStarted) {
        questions->reset();
        parts_.notes.setQaItems({});
    }
    // Runs whether the rebuild succeeded or failed, and before the save, so retrieval is back even
    // when `finish` refuses to write.
    endRecordRetrieval(restoreRetrieval);
    co_return finish(RecordSections::rebuildRecordNotes(text, notes, section));
}

void NotesRegeneration::endRecordRetrieval(const std::function<void()>& restore) {
    restore();
    // The override is undone in either case, but a running session's live text must not be
    // emptied.
    if (!parts_.session.eventActive()) {
        parts_.knowledge.resetLiveText();
    }
}

} // namespace corvela
