#pragma once

#include "session/DemoSeeding.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/knowledge/AskControl.h"
#include "session/knowledge/EmbeddingControl.h"
#include "session/knowledge/FolderIndexer.h"
#include "session/knowledge/FolderLinkControl.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/knowledge/ProjectControl.h"
#include "session/knowledge/ProjectDigest.h"
#include "session/live/AudioControl.h"
#include "session/live/CalendarControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/RecognizerControl.h"
#include "session/live/SessionControl.h"
#include "session/live/SessionLoops.h"
#include "session/notes/NotesControl.h"
#include "session/notes/QuestionsControl.h"
#include "session/notes/RunningTitle.h"
#include "session/readiness/ReadinessControl.h"
#include "session/records/ImportControl.h"
#include "session/records/MeetingSharing.h"
#include "session/records/NotesRegeneration.h"
#include "session/records/RecordAccess.h"
#include "session/records/RecordEditControl.h"
#include "session/records/RecordMoveControl.h"
#include "session/records/RecordsControl.h"
#include "session/records/TrashControl.h"
#include "session/speakers/LineSpeakerSteps.h"
#include "session/speakers/SpeakerControl.h"
#include "session/speakers/SpeakerRetellControl.h"
#include "session/speakers/VoiceControl.h"
#include "session/translation/CaptionCorrection.h"
#include "session/translation/TranslationControl.h"
#include "session/translation/TranslationQueue.h"
#include "session/vocabulary/ProjectVocabulary.h"
#include "session/vocabulary/VocabularyControl.h"
#include "session/vocabulary/VocabularyEditorHost.h"
#include "session/vocabulary/VocabularyFiles.h"
#include "settings/SyncFolderSettings.h"
#include "teams/Teams.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace corvela {

// The session controller: the one object that joins capture, recognition, the core's notes,
// questions and knowledge base, translation and records for the screens.
//
// Engine is a facade and holds no logic beyond wiring. The state and the operations live in
// one class per concern, each in its own files and owning its fields, the files grouped in
// one folder per concern (live, translation, notes, speakers, records, knowledge,
// vocabulary, ai, readiness):
//   AudioControl        captures, level ring, session recorder, sample clock
//   RecognizerControl   chosen engine and language, transcriber box, event task, origins
//   CaptionControl      captions and the live transcript spine (events -> commitLine)
//   VocabularyControl   global, project and session vocabularies, corrector, hot words
//   NotesControl        the core's notes and questions engines, pace, notes feed
//   KnowledgeControl    knowledge-base location, the open knowledge base, live text
//   EmbeddingControl    the local search model, embedding passes, vectors shared between devices
//   AskControl          typed questions of the knowledge base, project ask runs and answers
//   ProjectDigest       a project's digest written by the language model
//   TranslationControl  live translation switch, on-device translator and its host
//   CaptionCorrection   the language model's correction of held caption lines
//   TranslationQueue    live translation of final lines: queue, workers, second tries
//   RunningTitle        the session's running title and the title asked at its end
//   SessionControl      session start, launch chain, start-up state
//   AiConcern           the language-model client, its status and health
//   SpeakerControl      live diarizer, line speaker decisions, renames, merges, relabels
//   LineSpeakerSteps    final lines' road while the diarizer runs: waits, splits, decisions
//   VoiceControl        voice embedder, voiceprint library, recognizing and remembering voices
//   RecordsControl      the session's record, finishing, final notes, snapshot and recovery
//   ImportControl       the media import's pipeline and its host: projects, clients, saving
//   MeetingSharing      meeting packages: sharing a record, taking a received one in
//   ProjectControl      projects' order, renames and deletion; files added, removed, pinned
//   RecordEditControl   edits of saved records: speakers, spellings, transcripts, metadata
//   RecordMoveControl   moves and renames of records with their companion files
//   FolderLinkControl   folders linked into a project: listing, sync, removal
//   FolderIndexer       the index document of a linked folder, by the language model
//   SpeakerRetellControl  the speakers of a saved record told apart again, with undo
//   RecordAccess        saved records read back, their JSON and recording, document writes
//   NotesRegeneration   a saved record's notes and answers written again, one or a project's
//   VocabularyFiles     projects' vocabulary counts, the global vocabulary, corrections of records
//   ProjectVocabulary   the target project's vocabulary file, the model's suggestions
//   VocabularyEditorHost  the vocabulary editor's host over the two above
//   QuestionsControl    answering a live question on demand, typed questions
//   CalendarControl     the calendar context and the place of a starting session
//   SessionLoops        the periodic work: level meter, notes and questions ticks, reports
//   ReadinessControl    the pre-start checklist: its inputs, what follows a fix
// Concerns reach each other
// through the narrow references they are built with, or through an interface such as LineFollowUp,
// never through Engine.
//
// Engine owns every part. The references a part is built with point to parts that outlive it
// (the members are declared in that order); a back-pointer set later (setVoices, setFinisher,
// setLineSpeakers) points to a part destroyed before the one holding it, within the same
// destruction and with nothing of theirs run in between; setFollowUp is cleared first. The
// functions handed to the parts reach into Engine, which outlives every call.
//
// Everything outside the controller comes in through Services. Engine exposes the published
// fields as Qt properties with change signals (what the screens bind to) and forwards the
// operations under the names the screens and entry points call. Main thread only.
class Engine : public QObject, public SyncFolderSettings::Host {
    Q_OBJECT
    Q_PROPERTY(bool asrEnabled READ asrEnabled NOTIFY asrEnabledChanged)
    Q_PROPERTY(bool translateEnabled READ translateEnabled NOTIFY translateEnabledChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(bool eventActive READ eventActive NOTIFY eventActiveChanged)
    Q_PROPERTY(QString notesMarkdown READ notesMarkdown NOTIFY notesMarkdownChanged)
    Q_PROPERTY(quint32 kbLiveChunks READ kbLiveChunks NOTIFY kbLiveChunksChanged)
    Q_PROPERTY(int translateBacklog READ translateBacklog NOTIFY translateBacklogChanged)
    Q_PROPERTY(QString runningTitle READ runningTitleText NOTIFY runningTitleChanged)
    Q_PROPERTY(bool speakerIdActive READ speakerIdActive NOTIFY speakerIdActiveChanged)
    Q_PROPERTY(int voiceprintTotal READ voiceprintTotal NOTIFY voiceprintTotalChanged)
    Q_PROPERTY(QString uiLang READ uiLang NOTIFY uiLangChanged)
    Q_PROPERTY(QString aiStatus READ aiStatus NOTIFY aiChanged)
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY aiChanged)
    Q_PROPERTY(QString aiUnavailableReason READ aiUnavailableReason NOTIFY aiChanged)
    Q_PROPERTY(bool apiReachable READ apiReachable NOTIFY aiChanged)
    Q_PROPERTY(bool apiAvailable READ apiAvailable NOTIFY aiChanged)
    // The parts that screens bind to directly, as engine.<part>.<property>.
    Q_PROPERTY(corvela::AiConcern* ai READ aiPart CONSTANT)
    Q_PROPERTY(corvela::CaptionControl* captions READ captionsPart CONSTANT)
    Q_PROPERTY(corvela::ReadinessControl* readiness READ readinessPart CONSTANT)

public:
    // Builds the controller and every object it owns; never fails. A settings file of the
    // wrong shape or a knowledge base that cannot be read gives their defaults.
    explicit Engine(Services services, QObject* parent = nullptr);
    ~Engine() override;

    // The running controller, for entry points without a window; none before start().
    static Engine* current();

    // Start-up, once, after construction: points current() here, logs the launch line, starts
    // the speech-language task (once the first window is on screen) and the launch chain
    // (neither is waited for), the periodic loops and the AI health checks; in demo mode,
    // seeds the sample meeting last.
    void start();

    Services& services() { return services_; }
    AudioControl& audio() { return *audio_; }
    RecognizerControl& recognizer() { return *recognizer_; }
    CaptionControl& captions() { return *captions_; }
    VocabularyControl& vocabulary() { return *vocabulary_; }
    NotesControl& notes() { return *notes_; }
    KnowledgeControl& knowledge() { return *knowledge_; }
    EmbeddingControl& embedding() { return *embedding_; }
    TranslationControl& translation() { return *translation_; }
    CaptionCorrection& correction() { return *correction_; }
    TranslationQueue& translationQueue() { return *translationQueue_; }
    RunningTitle& runningTitle() { return *runningTitle_; }
    SessionControl& session() { return *session_; }
    SpeakerControl& speakers() { return *speakers_; }
    LineSpeakerSteps& lineSpeakers() { return *lineSpeakers_; }
    VoiceControl& voices() { return *voices_; }
    AiConcern& ai() { return *ai_; }
    RecordsControl& records() { return *records_; }
    AskControl& asking() { return *asking_; }
    ProjectDigest& digest() { return *digest_; }
    TrashControl& trashFolder() { return *trash_; }
    RecordEditControl& recordEdits() { return *recordEdits_; }
    RecordMoveControl& recordMoves() { return *recordMoves_; }
    FolderLinkControl& folders() { return *folders_; }
    SpeakerRetellControl& speakerRetell() { return *retell_; }
    ImportControl& imports() { return *imports_; }
    DemoSeeding& demo() { return *demo_; }
    RecordAccess& recordAccess() { return *recordAccess_; }
    NotesRegeneration& regenerations() { return *regenerations_; }
    VocabularyFiles& vocabularyFiles() { return *vocabularyFiles_; }
    ProjectVocabulary& projectVocabulary() { return *projectVocabulary_; }
    // What the vocabulary editor reads and stores through.
    VocabularyHost& vocabularyHost() { return *vocabularyHost_; }
    QuestionsControl& questions() { return *questions_; }
    SessionLoops& loops() { return *loops_; }
    CalendarControl& calendar() { return *calendar_; }
    ReadinessControl& readiness() { return *readiness_; }
    AiConcern* aiPart() const { return ai_.get(); }
    CaptionControl* captionsPart() const { return captions_.get(); }
    ReadinessControl* readinessPart() const { return readiness_.get(); }
    // The one media-import pipeline, made on first use and kept for the controller's life.
    ImportPipeline& importer() { return imports_->importer(); }

    bool asrEnabled() const { return recognizer_->asrEnabled(); }
    bool translateEnabled() const { return translation_->translateEnabled(); }
    RecognizerEngine recognizerEngine() const { return recognizer_->engine(); }
    QString language() const { return recognizer_->language(); }
    QString deviceName() const { return audio_->deviceName(); }
    bool eventActive() const { return session_->eventActive(); }
    QString notesMarkdown() const { return notes_->notesMarkdown(); }
    quint32 kbLiveChunks() const { return knowledge_->kbLiveChunks(); }
    int translateBacklog() const { return translationQueue_->translateBacklog(); }
    QString runningTitleText() const { return runningTitle_->runningTitleText(); }
    bool speakerIdActive() const { return speakers_->speakerIdActive(); }
    int voiceprintTotal() const { return voices_->voiceprintTotal(); }
    QString uiLang() const { return ai_->uiLang(); }
    QString aiStatus() const { return ai_->aiStatus(); }
    bool aiAvailable() const { return ai_->aiAvailable(); }
    QString aiUnavailableReason() const { return ai_->aiUnavailableReason(); }
    bool apiReachable() const { return ai_->apiReachable(); }
    bool apiAvailable() const { return ai_->apiAvailable(); }

    // A recognizer runs or a record is being finalized.
    [[nodiscard]] bool isBusy() const;

    // The launch chain's last step, running until the chain has ended.
    const MainTask& launchChain() const { return launchChain_; }

    // The one Teams connection, made by the launch chain; none before.
    Teams* teams() { return teams_.get(); }

    // Reads the AI settings and hands the new language-model client to the engines.
    void applyAiSettings() override { ai_->applyAiSettings(); }
    // What the settings sync asks once it applied a file from another computer.
    void askAiConsentIfNeeded() override { ai_->askAiConsentIfNeeded(); }
    void reloadTeamsFromSettings() override;
    void settingsChanged() override { emit syncedSettingsApplied(); }

    // The recognizer language to use when the user chose none.
    [[nodiscard]] QString defaultRecognitionLanguage() const;
    // The knowledge-base projects in the user's order ("projectOrder").
    [[nodiscard]] std::vector<pelnor::KbProject>
    orderedProjects(std::vector<pelnor::KbProject> projects) const;
    // The recognizer's context: the attendees sentence.
    [[nodiscard]] QString attendeesContext() const;
    // The questions engine's background text: the user, today, the target project and its
    // vocabulary.
    [[nodiscard]] std::string agentContext() const;

    Q_INVOKABLE void applySpeakerSettings() { speakers_->applySpeakerSettings(); }
    Q_INVOKABLE void renameSpeaker(int slot, const QString& name) {
        speakers_->renameSpeaker(slot, name);
    }
    Q_INVOKABLE void mergeSpeakers(int from, int into) { speakers_->mergeSpeakers(from, into); }
    Q_INVOKABLE void relabelLine(int line, const QString& name) {
        speakers_->relabelLine(line, name);
    }
    Q_INVOKABLE void rememberVoice(int slot, const QString& name) {
        voices_->rememberVoice(slot, name);
    }
    Q_INVOKABLE void renameVoice(const QString& oldName, const QString& newName) {
        voices_->renameVoice(oldName, newName);
    }
    Q_INVOKABLE bool forgetVoice(const QString& name) { return voices_->forgetVoice(name); }
    // The names the rename prompt offers from the calendar: the taken event's attendees
    // first, spelled as known names where they match.
    Q_INVOKABLE QStringList calendarNameOffers() const {
        return voices_->calendarNameOffers(calendar_->calendarMeetings(),
                                           calendar_->calendarMeetingID());
    }
    // The project's recent speaker names, then the remembered voices; none: the target
    // project.
    QStringList knownSpeakerNames(const std::optional<QString>& project = std::nullopt) const {
        return voices_->knownSpeakerNames(project);
    }

    // Questions outside a session and the project digest.
    QCoro::Task<QString> askKnowledgeBase(QString question) {
        return AskControl::askKnowledgeBase(QPointer(asking_.get()), std::move(question));
    }
    QCoro::Task<ProjectAnswer> askProject(QString question, QString project,
                                          std::vector<ProjectAnswer> history,
                                          std::function<void(const QString&)> progress) {
        return AskControl::askProject(QPointer(asking_.get()), std::move(question),
                                      std::move(project), std::move(history), std::move(progress));
    }
    QString agentContext(const QString& project) const { return asking_->agentContext(project); }
    QCoro::Task<std::expected<QString, pelnor::CoreError>> writeProjectDigest(QString project) {
        return ProjectDigest::writeProjectDigest(QPointer(digest_.get()), std::move(project));
    }

    // The live session, under the names the screens and entry points call.
    QCoro::Task<bool> startSession(QString project, bool recordLocation) {
        return session_->startSession(std::move(project), recordLocation);
    }
    void endSession(std::optional<EndDraft> draft) { session_->endSession(std::move(draft)); }
    Q_INVOKABLE void pauseForEnding() { session_->pauseForEnding(); }
    Q_INVOKABLE void resumeFromEnding() { session_->resumeFromEnding(); }
    QCoro::Task<std::optional<QString>> prepareEnding() { return session_->prepareEnding(); }
    Q_INVOKABLE void setAsrEnabled(bool on) { session_->setAsrEnabled(on); }
    void prepareToQuit() { session_->prepareToQuit(); }

    // Search vectors: a pass after anything that can add chunks.
    Q_INVOKABLE void scheduleEmbedding() { embedding_->scheduleEmbedding(); }
    QCoro::Task<bool> loadSearchModel() {
        return EmbeddingControl::loadSearchModel(QPointer(embedding_.get()));
    }
    Q_INVOKABLE void unloadSearchModel() { embedding_->unloadSearchModel(); }
    void setRecognizerHeld(bool held) {
        embedding_->setRecognizerHeld(held);
        recognizer_->holdRecognizer(held);
    }

    // Recently deleted.
    bool moveToTrash(const QString& project, const QString& file,
                     const std::optional<QString>& entry = std::nullopt) {
        return trash_->moveToTrash(project, file, entry);
    }
    Q_INVOKABLE void loadTrash() { trash_->loadTrash(); }
    void restoreFromTrash(const TrashedItem& item) { trash_->restoreFromTrash(item); }
    void purgeTrashItems(const std::vector<TrashedItem>& items) { trash_->purgeTrashItems(items); }
    const std::vector<TrashedItem>& trash() const { return trash_->trash(); }

    // Projects and their files, as the lists change them.
    ProjectControl& projects() { return *projects_; }
    void moveProjects(const QSet<int>& offsets, int destination) {
        projects_->moveProjects(offsets, destination);
    }
    Q_INVOKABLE void renameProject(const QString& oldName, const QString& newName) {
        projects_->renameProject(oldName, newName);
    }
    Q_INVOKABLE void deleteProject(const QString& name) { projects_->deleteProject(name); }
    Q_INVOKABLE QString projectDeletionWarning(const QString& name) const {
        return projects_->projectDeletionWarning(name);
    }
    void addFilesToKnowledgeBase(const QStringList& paths,
                                 const std::optional<QString>& project = std::nullopt) {
        projects_->addFilesToKnowledgeBase(paths, project);
    }
    Q_INVOKABLE void removeFiles(const QString& project, const QStringList& names) {
        projects_->removeFiles(project, names);
    }
    Q_INVOKABLE void setPinned(const QString& project, const QString& name, bool pinned) {
        projects_->setPinned(project, name, pinned);
    }

    // Meeting packages.
    QCoro::Task<std::expected<QString, QString>> packMeeting(pelnor::KbFile record) {
        return MeetingSharing::packMeeting(QPointer(sharing_.get()), std::move(record));
    }
    QCoro::Task<std::optional<pelnor::KbFile>> openSharedMeeting(QString package,
                                                                 bool removePackage) {
        return MeetingSharing::openSharedMeeting(QPointer(sharing_.get()), std::move(package),
                                                 removePackage);
    }

    // Saved records.
    bool isRecordInUse(const QString& project, const QString& name) const {
        return recordEdits_->isRecordInUse(project, name);
    }
    int relabelSpeakerInRecord(const QString& speaker, const RecordSpeakerScope& scope,
                               const QString& project, const QString& name) {
        return recordEdits_->relabelSpeakerInRecord(speaker, scope, project, name);
    }
    Q_INVOKABLE int replaceSpellingInRecord(const QString& wrong, const QString& right,
                                            const QString& project, const QString& name,
                                            bool addToVocabulary) {
        return recordEdits_->replaceSpellingInRecord(wrong, right, project, name, addToVocabulary);
    }
    bool replaceRecordTranscript(const QString& project, const QString& name,
                                 const std::vector<TranscriptRecord::Line>& lines) {
        return recordEdits_->replaceRecordTranscript(project, name, lines);
    }
    Q_INVOKABLE void moveFileToProject(const QString& name, const QString& source,
                                       const QString& target) {
        recordMoves_->moveFileToProject(name, source, target);
    }
    Q_INVOKABLE void renameRecord(const QString& project, const QString& name,
                                  const QString& title) {
        recordMoves_->renameRecord(project, name, title);
    }
    Q_INVOKABLE void loadRecordMeta(const QString& project, const QString& name) {
        recordEdits_->loadRecordMeta(project, name);
    }
    TranscriptRecord loadRecord(const pelnor::KbFile& file) const {
        return recordAccess_->loadRecord(file);
    }
    std::optional<QString> saveKbDocument(const QString& text, const QString& path, bool reindex) {
        return knowledge_->saveKbDocument(text, path, reindex);
    }
    std::optional<VocabularyFiles::Size> vocabularySize(const QString& project) {
        return vocabularyFiles_->vocabularySize(project);
    }
    void setGlobalVocabulary(const QString& text) { vocabularyFiles_->setGlobalVocabulary(text); }
    QCoro::Task<int> applyVocabularyToTranscripts(std::optional<QString> project) {
        return vocabularyFiles_->applyVocabularyToTranscripts(std::move(project));
    }
    int applyVocabularyToRecords(const QString& project) {
        return vocabularyFiles_->applyVocabularyToRecords(project);
    }
    QCoro::Task<bool> regenerateRecordNotes(pelnor::KbFile record) {
        return regenerations_->regenerateRecordNotes(std::move(record));
    }
    QCoro::Task<std::optional<NotesRegeneration::Progress>>
    regenerateAllRecords(QString project, NotesRegeneration::Filter filter = {}) {
        return regenerations_->regenerateAllRecords(std::move(project), std::move(filter));
    }

    // Linked folders.
    QCoro::Task<bool> syncLinkedFolder(QString path, std::optional<QString> project = {},
                                       std::optional<QString> name = {}) {
        return FolderLinkControl::syncLinkedFolder(QPointer(folders_.get()), std::move(path),
                                                   std::move(project), std::move(name));
    }
    QCoro::Task<bool> resyncLinkedFolder(QString project, QString folder) {
        return FolderLinkControl::resyncLinkedFolder(QPointer(folders_.get()), std::move(project),
                                                     std::move(folder));
    }
    Q_INVOKABLE void unlinkFolder(const QString& project, const QString& folder) {
        folders_->unlinkFolder(project, folder);
    }
    QCoro::Task<> writeFolderIndex(QString project, QString folder, bool rebuild) {
        return FolderIndexer::writeFolderIndex(QPointer(indexer_.get()), std::move(project),
                                               std::move(folder), rebuild);
    }
    Q_INVOKABLE QStringList linkedFolders(const QString& project) const {
        return folders_->linkedFolders(project);
    }

    // The running session as a record, without ending it.
    std::optional<QString> saveMeeting(const std::optional<QString>& text, bool inBackground) {
        return records_->saveMeeting(text, inBackground);
    }
    QCoro::Task<std::optional<QString>> writeSessionRecord(QString transcript, bool refreshTitle) {
        return records_->writeSessionRecord(std::move(transcript), refreshTitle);
    }
    QCoro::Task<std::optional<QString>> saveRecordNow(QString transcript) {
        return records_->saveRecordNow(std::move(transcript));
    }
    QCoro::Task<std::optional<Wording>> finalizeNotesNow() { return records_->finalizeNotesNow(); }
    // What the records view is asked to show; the view sets none back once it took it.
    const std::optional<RecordsRequest>& recordsRequest() const {
        return records_->recordsRequest();
    }
    void setRecordsRequest(std::optional<RecordsRequest> request) {
        records_->setRecordsRequest(std::move(request));
    }

    // Live questions and the project's vocabulary.
    QCoro::Task<> answerQuestion(quint32 id) { return questions_->answerQuestion(id); }
    QCoro::Task<> askQuestion(QString question) {
        return questions_->askQuestion(std::move(question));
    }
    Q_INVOKABLE void loadProjectVocabulary() { projectVocabulary_->loadProjectVocabulary(); }
    QCoro::Task<std::optional<int>> suggestVocabulary(QString project) {
        return projectVocabulary_->suggestVocabulary(std::move(project));
    }

    // The pre-start checklist, as the start screen asks it.
    QCoro::Task<> refreshReadiness() { return readiness_->refresh(); }
    QCoro::Task<> applyReadinessFix(Readiness::Fix fix) { return readiness_->apply(fix); }

    Q_INVOKABLE bool openTimeLink(const QString& link) { return captions_->openTimeLink(link); }
    Q_INVOKABLE void forgetLast(int minutes) { captions_->forgetLast(minutes); }
    Q_INVOKABLE void showTranscriptMoment(double seconds) {
        captions_->showTranscriptMoment(seconds);
    }

signals:
    void asrEnabledChanged();
    void translateEnabledChanged();
    void recognizerEngineChanged();
    void languageChanged();
    void deviceNameChanged();
    void eventActiveChanged();
    void notesMarkdownChanged();
    void kbLiveChunksChanged();
    void translateBacklogChanged();
    void runningTitleChanged();
    // The live transcript changed (CaptionControl::captions()), or the quote shown over it.
    void captionsChanged();
    void quoteChanged();
    void speakerIdActiveChanged();
    void voiceprintTotalChanged();
    void aiChanged();
    void uiLangChanged();
    void recordsRequestChanged();
    // A project was renamed; what names it follows the new name.
    void projectRenamed(const QString& oldName, const QString& newName);
    // Settings from another computer were applied; views that show settings read them again.
    void syncedSettingsApplied();

private:
    void logLanguages(const QString& uiCode);
    void makeLiveParts(const QString& uiCode);
    void makeSpeakerParts();
    void makeRecordParts();
    void relayToScreens();
    void wireLoops();
    void wireCalendar();
    void wireReadiness();
    void wireProjects();
    void wireRecordEdits();
    void wireAsking();
    void wireVocabulary();
    void wireRegenerations();
    std::unique_ptr<AiConcern> makeAi();
    void addLaunchSteps();
    void wireLiveFollowUp();
    void wireTitles();
    void wireKnowledgeBase();
    static QCoro::Task<> loadSpeechLanguages(std::shared_ptr<LanguageSources> sources,
                                             pelnor::LogSink log);

    static inline QPointer<Engine> current_;

    Services services_;
    // Each part is declared after every part it holds a reference to, so that it is destroyed
    // before them.
    std::unique_ptr<AudioControl> audio_;
    std::unique_ptr<VocabularyControl> vocabulary_;
    std::unique_ptr<TranslationControl> translation_;
    std::unique_ptr<RecognizerControl> recognizer_;
    std::unique_ptr<NotesControl> notes_;
    std::unique_ptr<KnowledgeControl> knowledge_;
    std::unique_ptr<EmbeddingControl> embedding_;
    std::unique_ptr<CaptionControl> captions_;
    std::unique_ptr<SessionControl> session_;
    std::unique_ptr<SpeakerControl> speakers_;
    std::unique_ptr<VoiceControl> voices_;
    std::unique_ptr<LineSpeakerSteps> lineSpeakers_;
    std::unique_ptr<AiConcern> ai_;
    std::unique_ptr<RecordAccess> recordAccess_;
    std::unique_ptr<VocabularyFiles> vocabularyFiles_;
    std::unique_ptr<ProjectVocabulary> projectVocabulary_;
    std::unique_ptr<RecordsControl> records_;
    std::unique_ptr<AskControl> asking_;
    std::unique_ptr<ProjectDigest> digest_;
    std::unique_ptr<QuestionsControl> questions_;
    std::unique_ptr<TrashControl> trash_;
    std::unique_ptr<RecordEditControl> recordEdits_;
    std::unique_ptr<RecordMoveControl> recordMoves_;
    std::unique_ptr<FolderLinkControl> folders_;
    std::unique_ptr<FolderIndexer> indexer_;
    // Shared: the import pipeline holds its host weakly.
    std::shared_ptr<ImportControl> imports_;
    std::unique_ptr<SpeakerRetellControl> retell_;
    std::unique_ptr<NotesRegeneration> regenerations_;
    std::unique_ptr<VocabularyEditorHost> vocabularyHost_;
    std::unique_ptr<SessionLoops> loops_;
    std::unique_ptr<CalendarControl> calendar_;
    std::unique_ptr<ReadinessControl> readiness_;
    std::unique_ptr<MeetingSharing> sharing_;
    std::unique_ptr<ProjectControl> projects_;
    std::unique_ptr<Teams> teams_;
    std::unique_ptr<DemoSeeding> demo_;
    std::unique_ptr<CaptionCorrection> correction_;
    std::unique_ptr<TranslationQueue> translationQueue_;
    std::unique_ptr<RunningTitle> runningTitle_;
    MainTask speechLanguages_;
    MainTask launchChain_;
};

} // namespace corvela
