/*
 * Edits saved records in place and gathers the small facts the record list shows about them. An
 * edit holds the lock on the record's JSON path, loads the value, changes it in memory, writes the
 * JSON and the companion transcript, and rewrites the record document last, through
 * KnowledgeControl. A failed companion write is reported and ends the edit before the document is
 * touched; a failed document save is reported too but leaves the companion files as written.
 * Metadata is read on a worker and handed back through a queued call, so recordMeta_ is not
 * touched off the main thread.
 */
#include "session/records/RecordEditControl.h"

#include "import/ImportedRecordFiles.h"
#include "languages/TextTrim.h"
#include "languages/Vocabulary.h"
#include "languages/Wording.h"
#include "records/RecordMarkdown.h"
#include "records/RecordSections.h"
#include "records/RecordWords.h"
#include "records/RecordWriter.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/records/RecordsControl.h"
#include "session/speakers/VoiceControl.h"
#include "session/vocabulary/VocabularyFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <array>

namespace corvela {

namespace {

// The companion endings, in the order every mover goes through them.
const std::array<QString, 3>& companionEndings() {
    // Built once and returned by reference, so the iterator found through one call in
    // alignCompanionTranscriptNames can be compared with the end taken from another.
    static const std::array<QString, 3> endings{
        QStringLiteral(" 转写.md"), QStringLiteral(" 转写.json"), QStringLiteral(" 录音.m4a")};
    return endings;
}

// The header lines of a record's notes that are no preview.
bool isHeaderBullet(const QString& line) {
    // Matched as beginnings of the line, so a bilingual bullet such as "- 项目 / Project: ..." is
    // caught by its first part.
    static const std::array<QString, 5> keys{QStringLiteral("- 项目"), QStringLiteral("- 时间"),
                                             QStringLiteral("- 地点"), QStringLiteral("- 来源"),
                                             QStringLiteral("- 转写")};
    return std::ranges::any_of(keys, [&](const QString& key) { return line.startsWith(key); });
}

// Runs on a worker for loadRecordMeta, so it works from the paths alone and touches no member of
// the control. The facts are filled in separately: a record without a readable JSON can still get
// a snippet.
RecordEditControl::RecordMeta readRecordMeta(const RecordFiles& files) {
    RecordEditControl::RecordMeta meta;
    const auto record = SavedRecord::readJson(files.json);
    // Damaged means present but undecodable; a record that simply has no JSON is not marked.
    meta.damaged = !record && QFileInfo::exists(files.json);
    // The duration also requires the companion transcript, though it is computed from the JSON
    // alone: 90500 ms gives 90.5 s.
    if (record && QFileInfo::exists(files.transcript)) {
        meta.duration = static_cast<double>(record->start.msecsTo(record->end)) / 1000.0;
    }
    const QStringList lines = SavedRecord::readText(files.document).split(u'\n');
    // The search ends after 60 lines; a document with no fitting bullet by then keeps an empty
    // snippet.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 60); ++i) {
        const QString line = trimSpacesAndTabs(lines[i]);
        if (line.startsWith(QStringLiteral("- ")) && !isHeaderBullet(line)) {
            meta.snippet = RecordMarkdown::cleanLine(line.mid(2));
            break;
        }
    }
    return meta;
}

// The text of a record document with `edit` applied below its header: from the first line
// feed that a "## " heading follows. A document without such a heading stays as it is.
template <class Edit> QString editedBelowHeader(const QString& text, Edit edit) {
    // The cut lies on the line feed itself, so the edited half begins with it and the halves join
    // without a gap: in "# T\n- a\n## N" it is at 7. A heading on the very first line has no line
    // feed before it and does not count.
    const qsizetype at = text.indexOf(QStringLiteral("\n## "));
    if (at < 0) {
        return text;
    }
    return text.left(at) + edit(text.mid(at));
}

} // namespace

RecordEditControl::RecordEditControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

QString RecordEditControl::recordKey(const QString& project, const QString& name) {
    return project + u'/' + name;
}

void RecordEditControl::addInUseCheck(std::function<bool(const QString& key)> check) {
    inUseChecks_.push_back(std::move(check));
}

// The holders are asked in turn and the first yes ends the search. The meeting file is a bare
// name, so it counts only together with the target project; a file of the same name in another
// project stays editable.
bool RecordEditControl::isRecordInUse(const QString& project, const QString& name) const {
    const RecordsControl& records = parts_.records;
    if (records.meetingFile() == name && parts_.knowledge.targetProject() == project) {
        return true;
    }
    if (records.finalizingRecord() &&
        *records.finalizingRecord() == parts_.knowledge.kbRoot() + u'/' + project + u'/' + name) {
        return true;
    }
    const QString key = recordKey(project, name);
    return std::ranges::any_of(inUseChecks_, [&](const auto& check) { return check(key); });
}

// A project or name that locate turns down becomes none here, and the edits stop on that before
// they touch a path.
std::optional<RecordFiles> RecordEditControl::filesOf(const QString& project,
                                                      const QString& name) const {
    auto files = RecordFiles::locate(parts_.knowledge.kbRoot(), project, name);
    if (!files) {
        return std::nullopt;
    }
    return std::move(*files);
}

QDateTime RecordEditControl::now() const {
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall()));
}

// A JSON that decodes is taken whole, its notes included. If it is missing or damaged the value is
// rebuilt instead, and the caller's next write puts a fresh JSON in its place.
std::optional<RecordEditControl::Editable>
RecordEditControl::loadTranscriptRecord(const QString& project, const QString& name) const {
    if (isRecordInUse(project, name) || !name.endsWith(QStringLiteral(".md"))) {
        return std::nullopt;
    }
    const auto files = filesOf(project, name);
    if (!files || !QFileInfo::exists(files->transcript)) {
        return std::nullopt;
    }
    if (auto decoded = SavedRecord::readJson(files->json)) {
        return Editable{std::move(*decoded), files->transcript, files->json};
    }
    // The notes stay the record document's: the editable value carries none of them.
    TranscriptRecord value = SavedRecord::load(*files, project, now());
    // With no notes in the value, callers skip their step for them; the same words in the document
    // are still changed by their later pass over it.
    value.notes.reset();
    return Editable{std::move(value), files->transcript, files->json};
}

std::optional<RecordLock> RecordEditControl::holdRecord(const QString& project,
                                                        const QString& name) const {
    const auto files = filesOf(project, name);
    if (!files) {
        return std::nullopt;
    }
    return RecordLock(files->json);
}

bool RecordEditControl::writeTranscriptRecord(const TranscriptRecord& value,
                                              const QString& transcript, const QString& json) {
    // relabelSpeakerInRecord and replaceSpellingInRecord already hold a lock on this same path
    // when they call, so this relies on RecordLock letting its holder take it again.
    const RecordLock held(json);
    // The JSON goes first because loadTranscriptRecord prefers it: if the transcript then fails,
    // the next load still sees the newer value.
    auto failed = RecordWriter::replaceFile(json, value.toJson());
    if (!failed) {
        failed = RecordWriter::replaceFile(transcript, TranscriptFile::markdown(value).toUtf8());
    }
    if (failed) {
        parts_.knowledge.setKbFailure(*failed);
        services_.logWarning(QStringLiteral("[record] edit not written: ") + *failed);
        return false;
    }
    return true;
}

// Works outwards: the value in memory, the JSON and transcript, the document, and last the
// remembered voices. The returns ahead of the write leave the record as it was.
int RecordEditControl::relabelSpeakerInRecord(const QString& speaker,
                                              const RecordSpeakerScope& scope,
                                              const QString& project, const QString& name) {
    const QString newName = speaker.trimmed();
    if (newName.isEmpty()) {
        return 0;
    }
    // Kept in a variable for its lifetime: the lock then covers loading, changing and writing,
    // where a temporary would let go at the end of this line.
    const auto held = holdRecord(project, name);
    auto editable = loadTranscriptRecord(project, name);
    if (!editable) {
        return 0;
    }
    // The scope was made from the lines as shown; applied to lines that changed since, it could
    // relabel the wrong ones.
    if (!scope.matches(editable->value)) {
        parts_.knowledge.setKbStatus(Wording::of(QStringLiteral(
            "记录在显示后已经改动，说话人没有改；请再看一遍后重试 / The record changed since it "
            "was shown; no speaker was changed. Look at it again and retry")));
        services_.logWarning(
            QStringLiteral("[speaker] saved record: relabelling refused, the lines changed"));
        return 0;
    }
    // Named before the relabelling: "Ann Lee" keeps its name when "Ann" is renamed.
    const QStringList speakers = editable->value.speakersInOrder();
    const int changed = scope.apply(newName, editable->value);
    if (changed == 0) {
        return 0;
    }
    // Null when the scope does not cover one speaker throughout. The old name may then still be
    // right elsewhere, so the notes and the document are left alone.
    const QString* oldName = scope.oldName();
    if (oldName && editable->value.notes) {
        editable->value.notes =
            RecordWords::replacingSpeakerName(*oldName, newName, *editable->value.notes, speakers);
    }
    if (!writeTranscriptRecord(editable->value, editable->transcript, editable->json)) {
        return 0;
    }
    if (oldName) {
        const QString document = parts_.knowledge.kbRoot() + u'/' + project + u'/' + name;
        const QString text = SavedRecord::readText(document);
        const QString renamed = editedBelowHeader(text, [&](const QString& body) {
            return RecordWords::replacingSpeakerName(*oldName, newName, body, speakers);
        });
        if (renamed != text) {
            if (const auto failed = parts_.knowledge.saveKbDocument(renamed, document, true)) {
                parts_.knowledge.setKbFailure(*failed);
            }
        }
    }
    parts_.voices.rememberSpeakerName(newName, project);
    services_.logInfo(QStringLiteral("[speaker] saved record: ") + QString::number(changed) +
                      QStringLiteral(" line(s) relabelled") +
                      (oldName ? QStringLiteral(", one speaker renamed throughout") : QString()));
    return changed;
}

// The result counts transcript lines only, so 0 can also mean that the spelling stood just in the
// notes or the document and was replaced there.
int RecordEditControl::replaceSpellingInRecord(const QString& wrongText, const QString& rightText,
                                               const QString& project, const QString& name,
                                               bool addToVocabulary) {
    const QString wrong = wrongText.trimmed();
    const QString right = rightText.trimmed();
    if (wrong.isEmpty() || right.isEmpty() || wrong == right) {
        return 0;
    }
    const auto held = holdRecord(project, name);
    auto editable = loadTranscriptRecord(project, name);
    if (!editable) {
        return 0;
    }
    TranscriptRecord& value = editable->value;
    const int changed = RecordWords::replaceWord(value, wrong, right);
    bool notesChanged = false;
    if (value.notes) {
        QString notes = RecordWords::replacingWordOutsideLinks(wrong, right, *value.notes);
        notesChanged = notes != *value.notes;
        value.notes = std::move(notes);
    }
    // With lines and notes unchanged the companion files are not rewritten, but the method goes
    // on: the document can hold the spelling where the value does not, and the vocabulary entry
    // may still be wanted.
    if ((changed > 0 || notesChanged) &&
        !writeTranscriptRecord(value, editable->transcript, editable->json)) {
        return 0;
    }

    const QString document = parts_.knowledge.kbRoot() + u'/' + project + u'/' + name;
    const QString text = SavedRecord::readText(document);
    const QString replaced = editedBelowHeader(text, [&](const QString& body) {
        return RecordWords::replacingWordOutsideLinks(wrong, right, body);
    });
    const bool documentChanged = replaced != text;
    if (documentChanged) {
        if (const auto failed = parts_.knowledge.saveKbDocument(replaced, document, true)) {
            parts_.knowledge.setKbFailure(*failed);
        }
    }
    if (addToVocabulary) {
        const QString vocabulary = parts_.vocabularyFiles.vocabularyText(project);
        const QString added = Vocabulary::addAlias(wrong, right, vocabulary, true);
        // The pair may already be in the vocabulary; comparing the texts avoids saving an
        // unchanged file.
        if (added != vocabulary) {
            parts_.vocabularyFiles.saveVocabulary(added, project);
        }
    }
    services_.logInfo(QStringLiteral("[record] one spelling replaced: ") +
                      QString::number(changed) + QStringLiteral(" line(s)") +
                      (documentChanged ? QStringLiteral(", notes too") : QString()) +
                      (addToVocabulary ? QStringLiteral(", kept in the vocabulary") : QString()));
    return changed;
}

bool RecordEditControl::replaceRecordTranscript(const QString& project, const QString& name,
                                                const std::vector<TranscriptRecord::Line>& lines) {
    // Checked here rather than through loadTranscriptRecord, which refuses a record without a
    // companion transcript; this method accepts one and creates the file.
    if (isRecordInUse(project, name) || lines.empty()) {
        return false;
    }
    const auto files = filesOf(project, name);
    if (!files) {
        return false;
    }
    const RecordLock held(files->json);
    // Loading first keeps what the new lines do not bring, such as the title and the times; only
    // the lines, the time flag and the notes are then overridden.
    TranscriptRecord value = SavedRecord::load(*files, project, now());
    value.lines = lines;
    value.spokenTimes = true;
    value.notes.reset();

    // Holds the first error, and each later step runs only while it is empty: without the folder
    // no file is written, without the JSON no transcript.
    std::optional<QString> failed;
    if (!QDir().mkpath(files->transcripts)) {
        failed = QStringLiteral("the folder could not be made: ") + files->transcripts;
    }
    if (!failed) {
        failed = RecordWriter::replaceFile(files->json, value.toJson());
    }
    if (!failed) {
        failed =
            RecordWriter::replaceFile(files->transcript, TranscriptFile::markdown(value).toUtf8());
    }
    if (failed) {
        parts_.knowledge.setKbFailure(*failed);
        services_.logWarning(QStringLiteral("[import] transcript not replaced: ") + *failed);
        return false;
    }

    const QString text = SavedRecord::readText(files->document);
    const QString heading = QStringLiteral("## 转写 / Transcript");
    const qsizetype at = text.indexOf(heading);
    if (at < 0) {
        // Notes without an embedded transcript: nothing in the document to renew.
        return true;
    }
    const qsizetype lineEnd = text.indexOf(u'\n', at);
    // Everything after the heading's line is dropped and replaced, so the embedded transcript has
    // to be the last part of the document. A heading that ends the text without a line feed is
    // kept as it stands.
    const QString kept = lineEnd < 0 ? text : text.left(lineEnd);
    const QString renewed =
        kept + QStringLiteral("\n\n") + ImportedRecordFiles::plainTranscript(lines) + u'\n';
    // The new transcript is already stored in the companion files, so a failure here is shown but
    // the result stays true.
    if (const auto saveFailed = parts_.knowledge.saveKbDocument(renewed, files->document, true)) {
        parts_.knowledge.setKbFailure(*saveFailed);
    }
    return true;
}

int RecordEditControl::alignCompanionTranscriptNames() {
    const QString root = parts_.knowledge.kbRoot();
    int renamed = 0;
    for (const pelnor::KbProject& entry : parts_.knowledge.kbProjects()) {
        const QString project = QString::fromStdString(entry.name);
        if (!RecordFiles::checkedName(project)) {
            continue;
        }
        const QString folder = root + u'/' + project;
        const QString transcripts = folder + QStringLiteral("/transcripts");
        const QDir listing(transcripts);
        if (!listing.exists()) {
            continue;
        }
        // entryList returns a finished list, so the renames below do not disturb the loop.
        for (const QString& file : listing.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
            const auto ending = std::ranges::find_if(
                companionEndings(), [&](const QString& end) { return file.endsWith(end); });
            if (ending == companionEndings().end()) {
                continue;
            }
            const QString base = file.left(file.size() - ending->size());
            // The ending ".md" is added so that the cleaning sees a whole file name, and stem
            // takes it off again. For "A:B 转写.md" the base is "A:B", and the document is looked
            // for under its cleaned form.
            const QString expected =
                RecordFiles::stem(RecordSections::safeFileName(base + QStringLiteral(".md")));
            if (expected == base || !RecordFiles::checkedName(expected + *ending)) {
                continue;
            }
            const QString document = folder + u'/' + expected + QStringLiteral(".md");
            const QString target = transcripts + u'/' + expected + *ending;
            // Both conditions protect files: without a document under the cleaned name the
            // companion may belong to something else, and a taken target would mean two files for
            // one name.
            if (!QFileInfo::exists(document) || QFileInfo::exists(target)) {
                continue;
            }
            if (!QFile::rename(transcripts + u'/' + file, target)) {
                services_.logWarning(QStringLiteral("[kb] companion not renamed: ") + file +
                                     QStringLiteral(" could not be moved"));
                continue;
            }
            ++renamed;
            const QString text = SavedRecord::readText(document);
            QString linked = text;
            // The link is matched without its ending, so the first companion renamed also corrects
            // links to the others; for those the text then comes out unchanged and is not saved
            // again.
            linked.replace(QStringLiteral("transcripts/") + base,
                           QStringLiteral("transcripts/") + expected);
            if (linked != text) {
                if (const auto failed = parts_.knowledge.saveKbDocument(linked, document, false)) {
                    services_.logWarning(QStringLiteral("[kb] companion link not rewritten: ") +
                                         *failed);
                }
            }
        }
    }
    if (renamed > 0) {
        services_.logInfo(QStringLiteral("[kb] ") + QString::number(renamed) +
                          QStringLiteral(" transcript file(s) renamed to match their records"));
    }
    return renamed;
}

void RecordEditControl::loadRecordMeta(const QString& project, const QString& name) {
    const QString key = recordKey(project, name);
    if (recordMeta_.contains(key)) {
        return;
    }
    // The placeholder goes in before the signal and the read, so a listener that asks again for
    // the same key returns at once instead of starting a second read. It stays when the name is
    // refused or the read fails.
    recordMeta_.insert(key, RecordMeta{});
    emit recordMetaChanged();
    const auto files = filesOf(project, name);
    if (!files) {
        return;
    }
    // The control may be gone before the worker finishes; the guarded pointer is tested only in
    // the queued call below, on the application's thread.
    QPointer<RecordEditControl> self = this;
    pelnor::spawn_blocking([files = *files] {
        return readRecordMeta(files);
    }).then([self, key, json = files->json](const auto& result) {
        if (!result) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, json, meta = *result] {
                if (self && meta.damaged && !self->damagedLogged_.contains(json)) {
                    self->damagedLogged_.insert(json);
                    self->services_.logWarning(
                        QStringLiteral("[kb] record file damaged, left as it is: ") + json);
                }
                // A result equal to the placeholder, with no duration, snippet or damage, causes
                // no second signal.
                if (self && self->recordMeta_.value(key) != meta) {
                    self->recordMeta_.insert(key, meta);
                    emit self->recordMetaChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvela
