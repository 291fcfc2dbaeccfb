/*
 * Keeps the target project's vocabulary in step with its file and has the language model suggest
 * new terms for it. Loading parses the file and, if the entries differ from those held, hands them
 * on to the notes' glossary, the agent context and, for one engine, the recognizer. A suggestion
 * run gathers project files into one prompt, filters the reply against known terms and writes the
 * rest into the vocabulary file. It then goes through the same loading step, so suggestions take
 * effect the way an edit to the file does.
 */
#include "session/vocabulary/ProjectVocabulary.h"

#include "asking/AgentContext.h"
#include "async/CoreAwait.h"
#include "kb/KnowledgeBase.h"
#include "languages/Vocabulary.h"
#include "records/RecordFiles.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"
#include "session/Services.h"
#include "session/SortOrders.h"
#include "session/ai/AiConcern.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/RecognizerControl.h"
#include "session/notes/NotesControl.h"
#include "session/vocabulary/VocabularyControl.h"
#include "session/vocabulary/VocabularyFiles.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <set>

namespace corvela {

namespace {

// A file of this name is left out of the material, so the model is not given the vocabulary as if
// it were a meeting text.
const QString kVocabularyName = QStringLiteral("词表.md");

// The line format asked for here is what Vocabulary::parse has to read from the reply; change the
// two together.
const char* const kSuggestionSystem =
    "You maintain the vocabulary of a speech-to-text meeting assistant. From transcripts and "
    "notes of one project, list the proper nouns and domain terms (people, companies, "
    "products, projects, jargon) that recur or matter, in their correct spelling, and for each "
    "the forms a speech recognizer is likely to produce instead (homophones, "
    "mis-segmentations, wrong case; Chinese homophone characters). Output one entry per line "
    "as `正确写法 | 误写1, 误写2  # 一句说明`; aliases only when you are confident, otherwise "
    "leave that field empty. At most 30 lines, no headers, no numbering, nothing else. Skip "
    "terms already known.";

} // namespace

ProjectVocabulary::ProjectVocabulary(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

// --- The target project's vocabulary -------------------------------------------------------

void ProjectVocabulary::loadProjectVocabulary() {
    const QString project = parts_.knowledge.targetProject();
    const QList<Vocabulary::Entry> entries =
        Vocabulary::parse(parts_.files.vocabularyText(project));
    // Unchanged entries end the call, so it can be repeated freely without another recognizer
    // start or a new agent context.
    if (entries == parts_.vocabulary.projectVocabulary()) {
        return;
    }
    parts_.vocabulary.setProjectVocabulary(entries);
    const auto suggested = std::ranges::count_if(
        entries, [](const Vocabulary::Entry& entry) { return entry.suggested; });
    services_.logInfo(QStringLiteral("[vocab] %1: %2 entries (%3 suggested)")
                          .arg(project)
                          .arg(entries.size())
                          .arg(suggested));
    // Both calls read the vocabulary back from the control, so they have to come after it has been
    // set.
    applyVocabulary();
    parts_.notes.questions()->set_agent_context(agentContext().toStdString());
}

void ProjectVocabulary::applyVocabulary() {
    std::vector<std::string> terms;
    for (const QString& term : Vocabulary::hotwords(parts_.vocabulary.activeVocabulary())) {
        terms.push_back(term.toStdString());
    }
    parts_.notes.notes()->set_glossary(std::move(terms));
    // The platform's analyzer takes its hot words only when it starts.
    RecognizerControl& recognizer = parts_.recognizer;
    // A new start is requested only if there is a current recognizer and its engine is whisper; in
    // other cases the recognizer is left as it is.
    if (recognizer.box().current() && recognizer.engine() == RecognizerEngine::whisper) {
        recognizer.startRecognizerLater();
    }
}

// Put together anew on each call, with the wall clock's time at that moment cut to milliseconds;
// the result does not follow later changes by itself.
QString ProjectVocabulary::agentContext() const {
    return AgentContext::text(
        QDateTime::fromStdTimePoint(
            std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall())),
        services_.settings->string(QStringLiteral("userName")).trimmed(),
        parts_.knowledge.targetProject(), parts_.vocabulary.globalVocabulary(),
        parts_.vocabulary.projectVocabulary());
}

// --- Suggestions -------------------------------------------------------------------------

QCoro::Task<std::optional<int>> ProjectVocabulary::suggestVocabulary(QString project) {
    // None means that no suggestions could be asked for or received; zero means too little
    // material or no new term. The local pointer keeps the client alive while the request runs,
    // even if the settings bring another one.
    const std::shared_ptr<pelnor::LlmClient> llm = parts_.ai.llm();
    if (!llm || !llm->available()) {
        co_return std::nullopt;
    }
    // Settled before any work, so that a name which gives no path costs no model request. The same
    // path is used for the write at the end.
    const auto path = parts_.files.vocabularyFile(project, true);
    if (!path) {
        services_.logWarning(QStringLiteral("[vocab] no suggestions for ") + project +
                             QStringLiteral(": not a project name"));
        co_return std::nullopt;
    }
    const QString fileText = parts_.files.vocabularyText(project);
    const QList<Vocabulary::Entry> known = Vocabulary::parse(fileText);

    QStringList names;
    for (const pelnor::KbFile& file : parts_.knowledge.kb()->files()) {
        const QString name = QString::fromStdString(file.name);
        if (QString::fromStdString(file.project) == project && name != kVocabularyName) {
            names.push_back(name);
        }
    }
    // Sorted before the cut, so that the files beyond kFilesRead which fall away are the older
    // ones by name.
    SortOrders::newestNameFirst(names);
    if (names.size() > kFilesRead) {
        names.resize(kFilesRead);
    }
    const QString root = parts_.knowledge.kbRoot();
    QString material;
    for (const QString& name : names) {
        QString text;
        const auto files = RecordFiles::locate(root, project, name);
        // For a note with a transcript beside it, the transcript is read in place of the note.
        // Each kind has its own cap, so one long meeting cannot take up all the room.
        if (name.endsWith(QStringLiteral(".md")) && files && QFile::exists(files->transcript)) {
            text = TranscriptFile::textLines(SavedRecord::readText(files->transcript))
                       .join(u'\n')
                       .left(kTranscriptCharacters);
        } else {
            text = SavedRecord::readText(root + u'/' + project + u'/' + name).left(kFileCharacters);
        }
        material += QStringLiteral("\n\n[") + name + QStringLiteral("]\n") + text;
        // Tested after the text is added, so the material may pass the limit by part of the last
        // file, but that file's excerpt is never cut in the middle.
        if (material.size() > kMaterialCharacters) {
            break;
        }
    }
    // Too little text to learn from: the call ends with zero before the model is asked, and the
    // vocabulary file stays as it is.
    if (material.size() <= kMinimumMaterial) {
        co_return 0;
    }

    QStringList knownTerms;
    std::set<QString> knownLower;
    for (const Vocabulary::Entry& entry : known) {
        // The model is told only of terms that are not mere suggestions, while the lower-case set
        // takes in all of them. The set does the real filtering, so "kubernetes" in a reply is
        // dropped if the file has "Kubernetes".
        if (!entry.suggested) {
            knownTerms << entry.term;
        }
        knownLower.insert(entry.term.toLower());
    }
    const QString user =
        QStringLiteral("Known terms: ") +
        (knownTerms.isEmpty() ? QStringLiteral("none") : knownTerms.join(QStringLiteral(", "))) +
        QStringLiteral("\n\nMaterial:") + material;
    QPointer<ProjectVocabulary> self = this;
    const auto reply =
        co_await awaitCore(llm->chat(kSuggestionSystem, user.toStdString(), kRequestSeconds));
    // The object is tested before anything else is read, as it may have gone during the request. A
    // failed request gives none and leaves the file untouched.
    if (!self || !reply) {
        co_return std::nullopt;
    }

    // The user may have edited the file while the model answered: the suggestions go into
    // the file as it is now, and a term it knows by now is not suggested.
    const QString current = parts_.files.vocabularyText(project);
    // Adds to the set instead of rebuilding it: a term deleted from the file during the request
    // still counts as known and does not come back as a suggestion.
    for (const Vocabulary::Entry& entry : Vocabulary::parse(current)) {
        knownLower.insert(entry.term.toLower());
    }
    QStringList lines;
    for (const Vocabulary::Entry& entry : Vocabulary::parse(QString::fromStdString(*reply))) {
        if (!knownLower.contains(entry.term.toLower())) {
            lines << Vocabulary::line(entry.term, entry.aliases, entry.note);
        }
    }
    const QString updated = Vocabulary::replacingSuggestions(current, lines);
    // A failed write leaves the earlier file whole: the suggestions are simply not there.
    if (updated != current) {
        (void)parts_.knowledge.saveKbDocument(updated, *path, true);
    }
    // The target may have changed during the request, or the request may have been for another
    // project. Loading then would not concern this project, whose file is read when it becomes the
    // target and is loaded.
    if (project == parts_.knowledge.targetProject()) {
        loadProjectVocabulary();
    }
    const auto count = static_cast<int>(lines.size());
    services_.logInfo(QStringLiteral("[vocab] suggested %1 terms for %2").arg(count).arg(project));
    // A run without new terms raises no notice and leaves an earlier one standing; a run with some
    // replaces it.
    if (count > 0) {
        vocabularyNotice_ = Notice{.project = project, .count = count};
        emit vocabularyNoticeChanged();
    }
    co_return count;
}

// Starts the run and returns at once. The count is discarded, so the outcome shows through the
// notice and the log.
void ProjectVocabulary::requestSuggestions(const QString& project) {
    QPointer<ProjectVocabulary> self = this;
    suggestionTask_ = MainTask::start(
        [&](std::shared_ptr<CancellationToken>) { return suggestFor(self, project); });
}

// Static and given a weak pointer, so the object is tested before the member coroutine is entered.
// The project name is held by value because the caller's string may be gone by then.
QCoro::Task<> ProjectVocabulary::suggestFor(QPointer<ProjectVocabulary> self, QString project) {
    if (self) {
        (void)co_await self->suggestVocabulary(std::move(project));
    }
}

void ProjectVocabulary::clearVocabularyNotice() {
    // Clearing when there is no notice emits nothing, so listeners hear only of real changes.
    if (vocabularyNotice_) {
        vocabularyNotice_.reset();
        emit vocabularyNoticeChanged();
    }
}

} // namespace corvela
