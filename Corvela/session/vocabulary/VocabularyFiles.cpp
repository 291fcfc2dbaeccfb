/*
 * Keeps saved records in step with the vocabularies. Saving text stores it first and then starts a
 * background pass, which collects its jobs on the main thread, corrects line texts on a worker and
 * comes back to report. The pass on request does its work in one blocking call and covers whole
 * documents as well. Sizes are counted on a worker too and cached per project, with a second set
 * marking the counts still running. State of the object is touched on the main thread only;
 * workers get copies.
 */
#include "session/vocabulary/VocabularyFiles.h"

#include "async/CoreAwait.h"
#include "languages/Vocabulary.h"
#include "languages/VocabularyCorrector.h"
#include "languages/Wording.h"
#include "records/RecordFiles.h"
#include "records/RecordLock.h"
#include "records/RecordSections.h"
#include "records/RecordWriter.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"
#include "records/TranscriptRecord.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/records/RecordAccess.h"
#include "session/vocabulary/VocabularyControl.h"
#include "session/vocabulary/VocabularyInForce.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <map>
#include <memory>

namespace corvela {

namespace {

const QString kVocabularyName = QStringLiteral("词表.md");

// Both tests are needed: the stamp tells a record from an ordinary note, the ending from other
// files that carry a stamp.
bool isRecordName(const QString& name) {
    return !RecordSections::recordStampPrefix(name).isEmpty() &&
           name.endsWith(QStringLiteral(".md"));
}

// Corrects every line's text; the number of lines changed.
int correctLines(TranscriptRecord& record, const Vocabulary::Corrector& corrector) {
    int changed = 0;
    for (TranscriptRecord::Line& line : record.lines) {
        QString corrected = corrector.apply(line.text);
        if (corrected != line.text) {
            line.text = std::move(corrected);
            ++changed;
        }
    }
    return changed;
}

// All the worker needs for one record, gathered beforehand so that it never reaches into
// main-thread objects. `sidecar` and `text` are both paths, of the JSON and of the companion
// transcript. The corrector is const and shared by the jobs of one project.
struct Job {
    QString sidecar;
    std::optional<QString> text;
    std::shared_ptr<const Vocabulary::Corrector> corrector;
};

// `files` and `lines` count a record only after each of its writes went through.
struct Applied {
    int files = 0;
    int lines = 0;
    QStringList failures; // "<file>: <reason>" of each write that did not happen
};

struct Corrected {
    TranscriptRecord record;
    int lines = 0;
};

// The job's record as read now with its lines corrected; none when it cannot be read or
// nothing in it changes.
std::optional<Corrected> corrected(const Job& job) {
    QFile file(job.sidecar);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    auto record = TranscriptRecord::fromJson(file.readAll());
    if (!record) {
        return std::nullopt;
    }
    // Zero changed lines gives the same answer as an unreadable file, so one test tells the caller
    // to leave the record alone.
    const int lines = correctLines(*record, *job.corrector);
    if (lines == 0) {
        return std::nullopt;
    }
    return Corrected{std::move(*record), lines};
}

} // namespace

VocabularyFiles::VocabularyFiles(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

// With `create` the path comes back even if adding the document failed; a value therefore does not
// prove that the file exists.
std::optional<QString> VocabularyFiles::vocabularyFile(const QString& project, bool create) {
    const auto path = RecordFiles::projectFile(parts_.knowledge.kbRoot(), project, kVocabularyName);
    if (!path) {
        return std::nullopt;
    }
    if (create && !QFileInfo::exists(*path)) {
        (void)parts_.knowledge.kb()->add_document(project.toStdString(),
                                                  kVocabularyName.toStdString(),
                                                  Vocabulary::templateText().toStdString());
        parts_.knowledge.refreshKnowledgeBase();
        // Its passage is searched by meaning too.
        parts_.knowledge.scheduleEmbedding();
    }
    return *path;
}

QString VocabularyFiles::vocabularyText(const std::optional<QString>& project) const {
    if (!project) {
        return services_.settings->string(QStringLiteral("hotwords"));
    }
    const auto path =
        RecordFiles::projectFile(parts_.knowledge.kbRoot(), *project, kVocabularyName);
    return path ? SavedRecord::readText(*path) : QString();
}

void VocabularyFiles::saveVocabulary(const QString& text, const std::optional<QString>& project) {
    if (project) {
        // Checked here first because vocabularyFile() returns no reason for a refusal, while this
        // error can be shown. The early return also keeps the pass from starting, and it is what
        // lets `path` be dereferenced below.
        if (const auto checked =
                RecordFiles::projectFile(parts_.knowledge.kbRoot(), *project, kVocabularyName);
            !checked) {
            parts_.knowledge.setKbFailure(checked.error());
            return;
        }
        const auto path = vocabularyFile(*project, true);
        if (const auto failed = parts_.knowledge.saveKbDocument(text, *path, true)) {
            parts_.knowledge.setKbFailure(*failed);
        }
        emit vocabularySaved(*project, *project == parts_.knowledge.targetProject());
    } else {
        // Has to come before the pass starts, since the pass takes the global entries from
        // VocabularyControl when it collects its jobs.
        setGlobalVocabulary(text);
    }
    applyTask_ = MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return applyInBackground(QPointer(this), project);
    });
}

// Static, with both arguments by value: the coroutine's frame then holds its own copies and does
// not lean on this object or on the references captured by the lambda that starts it.
QCoro::Task<> VocabularyFiles::applyInBackground(QPointer<VocabularyFiles> self,
                                                 std::optional<QString> project) {
    if (self) {
        (void)co_await self->applyVocabularyToTranscripts(std::move(project));
    }
}

std::optional<VocabularyFiles::Size> VocabularyFiles::vocabularySize(const QString& project) {
    if (const auto found = vocabularySizes_.constFind(project); found != vocabularySizes_.cend()) {
        return *found;
    }
    countVocabulary(project);
    // The caller learns of the result through vocabularySizesChanged and asks again.
    return std::nullopt;
}

void VocabularyFiles::countVocabulary(const QString& project) {
    if (vocabularySizesLoading_.contains(project)) {
        return;
    }
    // Marked before the worker starts, so repeated asks, as from a list being redrawn, lead to one
    // count.
    vocabularySizesLoading_.insert(project);
    // A name that is no valid project gives an empty path, which is read like a missing file.
    const QString path = vocabularyFile(project, false).value_or(QString());
    QPointer<VocabularyFiles> self(this);
    pelnor::spawn_blocking([path] {
        Size size;
        for (const Vocabulary::Entry& entry : Vocabulary::parse(SavedRecord::readText(path))) {
            ++(entry.suggested ? size.suggested : size.terms);
        }
        return size;
    }).then([self, project](const std::expected<Size, pelnor::CoreError>& counted) {
        // The continuation may run on another thread, so it only posts to the application's
        // thread. `self` is tested there, where the object lives, and not before.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, project, size = counted.value_or(Size{})] {
                if (!self) {
                    return;
                }
                // Removed before the signal below, so that a slot which asks for a new count is
                // not turned away.
                self->vocabularySizesLoading_.remove(project);
                // The fallback of -1 and -1 equals no real count. A first result of 0 terms and 0
                // suggestions therefore still differs, is stored and is signalled; without it an
                // empty file would be counted again at each ask.
                if (self->vocabularySizes_.value(project, Size{-1, -1}) != size) {
                    self->vocabularySizes_.insert(project, size);
                    emit self->vocabularySizesChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

void VocabularyFiles::refreshVocabularySizes() {
    // countVocabulary skips a project whose count runs already.
    for (const QString& project : vocabularySizes_.keys()) {
        countVocabulary(project);
    }
}

void VocabularyFiles::setGlobalVocabulary(const QString& text) {
    // Stored even when the entries stay the same, so that edited comments and blank lines are
    // kept.
    services_.settings->setValue(QStringLiteral("hotwords"), text);
    // Publishes only a change of the entries, which the live engines then follow.
    parts_.vocabulary.setGlobalVocabulary(Vocabulary::parse(text));
}

// Everything up to the await runs on the main thread and takes a snapshot: a vocabulary changed
// later does not reach a pass already under way.
QCoro::Task<int> VocabularyFiles::applyVocabularyToTranscripts(std::optional<QString> project) {
    const QString root = parts_.knowledge.kbRoot();
    const QList<Vocabulary::Entry> global = parts_.vocabulary.globalVocabulary();
    // One corrector per project, made when its first record turns up: 200 records in 3 projects
    // need 3 correctors, not 200.
    std::map<QString, std::shared_ptr<const Vocabulary::Corrector>> correctors;
    std::vector<Job> jobs;
    for (const pelnor::KbFile& file : parts_.knowledge.kb()->files()) {
        const QString owner = QString::fromStdString(file.project);
        const QString name = QString::fromStdString(file.name);
        if ((project && owner != *project) || !isRecordName(name)) {
            continue;
        }
        const auto files = RecordFiles::locate(root, owner, name);
        // Both companion files must exist. A document with a record's name but without its JSON or
        // transcript is passed over.
        if (!files || !QFileInfo::exists(files->transcript) || !QFileInfo::exists(files->json)) {
            continue;
        }
        // The first access for an owner inserts a null pointer, which the test below fills; the
        // reference writes it into the map.
        auto& corrector = correctors[owner];
        if (!corrector) {
            corrector = std::make_shared<const Vocabulary::Corrector>(
                VocabularyInForce::of(global, root, owner).corrector());
        }
        jobs.push_back({files->json, files->transcript, corrector});
    }

    // Taken before the await, because the object may be destroyed while the worker runs.
    QPointer<VocabularyFiles> self(this);
    const auto applied = co_await awaitCore(
        pelnor::spawn_blocking([jobs = std::move(jobs), hook = beforeCorrectedWrite_] {
            Applied applied;
            for (const Job& job : jobs) {
                // Most records need nothing: they are read without their lock.
                if (!corrected(job)) {
                    continue;
                }
                // Runs before the lock is taken, so the hook can itself edit the record under that
                // lock without waiting on this pass.
                if (hook) {
                    hook(job.sidecar);
                }
                // An edit may have come in since: the record is read again and written with its
                // lock held, so that the corrections go on top of the edit instead of over it. A
                // record moved away meanwhile is no longer there to read and is left.
                const RecordLock held(job.sidecar);
                // The first result is thrown away: what gets written, and the line count, come
                // from this read under the lock.
                const auto fresh = corrected(job);
                if (!fresh) {
                    continue;
                }
                // The transcript first: while the JSON is not written it reads as uncorrected,
                // and the next pass corrects both again.
                const auto refused = [&](const QString& path, const QByteArray& bytes) {
                    const auto reason = RecordWriter::replaceFile(path, bytes);
                    if (reason) {
                        applied.failures << path + QStringLiteral(": ") + *reason;
                    }
                    return reason.has_value();
                };
                // `refused` returns true on failure, so a failed transcript write ends the
                // condition and the JSON is not tried. If only the JSON fails, the record is not
                // counted although its transcript is already new.
                if ((job.text &&
                     refused(*job.text, TranscriptFile::markdown(fresh->record).toUtf8())) ||
                    refused(job.sidecar, fresh->record.toJson())) {
                    continue;
                }
                ++applied.files;
                applied.lines += fresh->lines;
            }
            return applied;
        }));
    // `self` is tested first, as no member may be touched once the object is gone. The result is
    // empty when the worker's call itself failed.
    if (!self || !applied) {
        co_return 0;
    }
    for (const QString& failure : applied->failures) {
        services_.logWarning(QStringLiteral("[vocab] not applied to ") + failure);
    }
    if (applied->files > 0) {
        services_.logInfo(QStringLiteral("[vocab] applied to %1 transcript(s), %2 line(s) changed")
                              .arg(applied->files)
                              .arg(applied->lines));
        // The numbers fill the placeholders in order. English needs four forms because the nouns
        // vary separately: 1 file with 3 lines gives "1 transcript, 3 lines corrected". Chinese
        // needs one.
        parts_.knowledge.setKbStatus(Wording::pair(
            QStringLiteral("词表已应用到 %@ 份转写，改正 %@ 句"),
            applied->files == 1
                ? (applied->lines == 1 ? QStringLiteral("Vocabulary applied to %@ transcript, %@ "
                                                        "line corrected")
                                       : QStringLiteral("Vocabulary applied to %@ transcript, %@ "
                                                        "lines corrected"))
                : (applied->lines == 1 ? QStringLiteral("Vocabulary applied to %@ transcripts, %@ "
                                                        "line corrected")
                                       : QStringLiteral("Vocabulary applied to %@ transcripts, %@ "
                                                        "lines corrected")),
            {QString::number(applied->files), QString::number(applied->lines)}));
    }
    co_return applied->lines;
}

int VocabularyFiles::applyVocabularyToRecords(const QString& project) {
    const QString root = parts_.knowledge.kbRoot();
    const VocabularyInForce inForce =
        VocabularyInForce::of(parts_.vocabulary.globalVocabulary(), root, project);
    // Suggestions are no rules until the user confirms them, and an entry without aliases has
    // nothing to replace. Hot words alone are still reason enough to go on, since they can respell
    // text.
    const bool anyRule = std::ranges::any_of(inForce.entries, [](const Vocabulary::Entry& entry) {
        return !entry.suggested && !entry.aliases.isEmpty();
    });
    if (!anyRule && inForce.hotwords().isEmpty()) {
        return 0;
    }
    const Vocabulary::Corrector corrector = inForce.corrector();
    // Counts only what is written; a write the disk refuses is logged and left for a later
    // pass, the file as it was.
    auto written = [this](const QString& path, const QByteArray& bytes) {
        if (const auto failed = RecordWriter::replaceFile(path, bytes)) {
            services_.logWarning(QStringLiteral("[vocab] not applied to ") + path +
                                 QStringLiteral(": ") + *failed);
            return false;
        }
        return true;
    };
    // Equal text is neither written nor counted, which leaves unchanged files untouched on disk.
    auto rewrite = [&written](const QString& path, const QString& before, const QString& after) {
        return after != before && written(path, after.toUtf8());
    };

    int count = 0;
    for (const pelnor::KbFile& file : parts_.knowledge.kb()->files()) {
        const QString name = QString::fromStdString(file.name);
        // The vocabulary file lists the wrong spellings on purpose; correcting it could overwrite
        // the very aliases the rules are made of.
        if (QString::fromStdString(file.project) != project || name == kVocabularyName) {
            continue;
        }
        const auto path = RecordFiles::projectFile(root, project, name);
        if (!path) {
            continue;
        }
        // The first block (a record's head) stays as it is.
        const QString text = SavedRecord::readText(*path);
        // "head, blank line, A, blank line, B" gives three blocks, of which the second and third
        // are corrected. A text without a blank line is one block and stays as it is. Joining with
        // the same separator restores the spacing exactly, so an uncorrected text compares equal.
        QStringList blocks = text.split(QStringLiteral("\n\n"));
        for (qsizetype i = 1; i < blocks.size(); ++i) {
            blocks[i] = corrector.apply(blocks[i]);
        }
        count += rewrite(*path, text, blocks.join(QStringLiteral("\n\n"))) ? 1 : 0;

        if (!name.endsWith(QStringLiteral(".md"))) {
            continue;
        }
        const auto files = RecordFiles::locate(root, project, name);
        if (!files) {
            continue;
        }
        // A background pass may be correcting the same record on a worker.
        const RecordLock held(files->json);
        if (QFileInfo::exists(files->transcript)) {
            const QString transcript = SavedRecord::readText(files->transcript);
            // Corrected as one text from its first character, with no head spared, unlike the
            // document above.
            count += rewrite(files->transcript, transcript, corrector.apply(transcript)) ? 1 : 0;
        }
        if (const auto sidecar = parts_.access.recordSidecarURL(project, name)) {
            QFile json(*sidecar);
            if (!json.open(QIODevice::ReadOnly)) {
                continue;
            }
            auto record = TranscriptRecord::fromJson(json.readAll());
            // Closed before the same path is replaced, which some platforms refuse while the file
            // is open.
            json.close();
            if (record && correctLines(*record, corrector) > 0) {
                count += written(*sidecar, record->toJson()) ? 1 : 0;
            }
        }
    }
    // The index is rebuilt once after the loop, not per file, and vectors are asked for last, when
    // the new chunks exist.
    if (count > 0) {
        parts_.knowledge.kb()->reindex();
        parts_.knowledge.refreshKnowledgeBase();
        emit embeddingWanted();
    }
    // Logged for a count of 0 too, which tells a pass that found nothing from one that returned
    // early for want of rules.
    services_.logInfo(
        QStringLiteral("[vocab] applied to %1: %2 files changed").arg(project).arg(count));
    return count;
}

} // namespace corvela
