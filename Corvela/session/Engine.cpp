/*
 * Builds the application's controller: one object per concern, joined by references, callbacks and
 * signals. The constructor makes the parts in a fixed order, because each step dereferences parts
 * that earlier steps made, while callbacks that go through `this` may name parts made later, since
 * they look them up when called. Launch work is only registered there; start() sets the launch
 * chain, the periodic tasks and the health checks going and seeds the demo. The destructor first
 * cuts the links and tasks that could still reach parts about to be destroyed.
 */
#include "session/Engine.h"

#include "asking/AgentContext.h"
#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "languages/SpeechLanguage.h"
#include "launch/Demo.h"
#include "launch/DemoAnswers.h"
#include "platform/locales/LanguageSources.h"
#include "questions/KnowledgeBaseSource.h"
#include "runtime/Version.h"
#include "session/knowledge/ProjectOrder.h"
#include "settings/AiConsent.h"
#include "settings/AiProvider.h"
#include "settings/DefaultLanguage.h"
#include "settings/DefaultSettings.h"
#include "settings/Settings.h"
#include "settings/SyncFolderSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace corvela {

namespace {

// Whether the record's notes were written again; false once the concern has gone.
QCoro::Task<bool> notesWrittenAgain(QPointer<NotesRegeneration> regenerations,
                                    pelnor::KbFile record, NotesRegeneration::Report progress) {
    // Guards the start of the call only. After the co_await nothing of the concern is touched,
    // just the result it returned, so the pointer needs no second test.
    if (!regenerations) {
        co_return false;
    }
    // Both arguments were taken by value and so belong to this coroutine's frame; they can be
    // moved on without depending on the caller's copies.
    const auto written =
        co_await regenerations->regenerateNotes(std::move(record), std::move(progress));
    // Only the presence of a result is passed on: the import learns that notes were written, not
    // what they say.
    co_return written.has_value();
}

} // namespace

Engine::Engine(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // From here on the member has to be used: the parameter `services` was moved from in the
    // initializer list.
    Settings& settings = *services_.settings;
    // Read before the defaults are registered: the global vocabulary has none.
    const QString hotwords = settings.isStored(QStringLiteral("hotwords"))
                                 ? settings.string(QStringLiteral("hotwords"))
                                 : QString();
    // Made ahead of the other parts because makeLiveParts() hands *vocabulary_ to the captions.
    // With nothing stored under "hotwords" it starts from an empty string.
    vocabulary_ = std::make_unique<VocabularyControl>(hotwords);

    // Has to come before the settings below are read and before the parts are made, so that a
    // setting the user never stored can already yield its registered default.
    registerDefaultSettings(settings, services_.preferredLanguages);
    const QString uiCode =
        DefaultLanguage::choice(settings.string(QStringLiteral("defaultLanguage"), "en")).code;
    // Set before the parts exist, so that wording they produce while being made is already in this
    // language. The code is that of the choice found, not the raw stored text.
    L10n::setLang(uiCode);
    logLanguages(uiCode);

    // One step per concern; the order counts, as each step wires parts the earlier ones made.
    makeLiveParts(uiCode);
    makeSpeakerParts();
    // Sits between two groups: makeAi() reads the notes and the knowledge base made by
    // makeLiveParts(), and the next two steps dereference *ai_. Moving it either way would
    // dereference a null pointer.
    ai_ = makeAi();
    wireLiveFollowUp();
    makeRecordParts();
    relayToScreens();
    wireLoops();
    wireCalendar();
    // Writes straight into loops_ and runningTitle_, so it must follow wireLoops() and
    // wireLiveFollowUp(). The calendar is reached only from callbacks here.
    wireTitles();
    wireReadiness();
    wireProjects();
    wireRecordEdits();
    wireAsking();
    wireVocabulary();
    // Needs *recordAccess_ from makeRecordParts() and recordEdits_ from wireRecordEdits(), to
    // which it adds a check at once.
    wireRegenerations();
    wireKnowledgeBase();
    // Registers the steps without running them; they run when start() calls runLaunchChain().
    addLaunchSteps();

    // Comes before the settings are first applied, so that applyAiSettings() reads the flags in
    // their migrated form.
    AiProvider::migrateVerificationFlags(settings, *services_.secrets);
    // Left until the wiring is done because the AI concern's links reach into the captions, the
    // embedding pass, the recognizer and the translation, all of which exist by now.
    ai_->applyAiSettings();
    // The providers offered depend on the country.
    if (AiConsent::updateStorefrontCountry(settings, QLocale(services_.localeCode))) {
        // The first application ran with the country stored before, so the settings are applied
        // again when the update returns true; otherwise the first result stands.
        ai_->applyAiSettings();
    }
}

// The live session's parts, in the order each one's inputs are made: translation, recognizer,
// audio, notes, knowledge base, captions, the session itself and the embedding pass.
void Engine::makeLiveParts(const QString& uiCode) {
    translation_ = std::make_unique<TranslationControl>(services_);
    // The recognizer precedes the audio because the audio concern is built on its box. The same
    // dependency makes the destructor release the captures before the members go.
    recognizer_ = std::make_unique<RecognizerControl>(services_, defaultRecognitionLanguage());
    audio_ = std::make_unique<AudioControl>(services_, recognizer_->box());
    notes_ = std::make_unique<NotesControl>(services_, uiCode);
    knowledge_ = std::make_unique<KnowledgeControl>(services_);
    // The source wraps the knowledge base in use now. When another takes its place, the kbReplaced
    // handler in wireKnowledgeBase() must give the questions engine a new source.
    notes_->questions()->set_kb(std::make_shared<pelnor::KnowledgeBaseSource>(knowledge_->kb()));
    notes_->applyLowPowerPace();
    notes_->applyQuestionSettings();
    captions_ = std::make_unique<CaptionControl>(services_, *recognizer_, *audio_, *vocabulary_,
                                                 *notes_, *knowledge_, *translation_);
    // These parts are given by position, without field names, so their order has to match the
    // declaration of SessionControl::Parts.
    session_ = std::make_unique<SessionControl>(
        services_, SessionControl::Parts{*audio_, *recognizer_, *captions_, *notes_, *knowledge_});
    // The embedding pass is made before the AI concern, so `llm` answers null until makeAi() has
    // filled ai_. Looking it up on each call also lets the pass see a model that changes later.
    embedding_ = std::make_unique<EmbeddingControl>(
        services_, *knowledge_,
        EmbeddingControl::Links{.eventActive = [this] { return session_->eventActive(); },
                                .llm = [this] { return ai_ ? ai_->llm() : nullptr; }});
    // The recognizer was made before most of what it works with, so it gets these links
    // afterwards. `captions` and `audio` are plain pointers to parts this controller owns; the
    // rest is looked up on each call. `prepareTranslation` uses ai_ without a null test, so it may
    // run only once makeAi() has.
    recognizer_->wire({.captions = captions_.get(),
                       .audio = audio_.get(),
                       .hints = [this] { return vocabulary_->recognizerHotwords(); },
                       .context = [this] { return attendeesContext(); },
                       .prepareTranslation =
                           [this](const QString& language) {
                               // Here the source language is given and the target comes from the
                               // settings; the `prepareTranslator` link in makeAi() is the mirror
                               // image, with the target given and the source taken from the
                               // recognizer. If the recognizer passes "en" and no target is found,
                               // the pair is "en" to "zh-Hans".
                               translation_->prepareTranslator(
                                   ai_->statusMessageHandler(), language,
                                   services_.settings->string(QStringLiteral("targetLanguage"),
                                                              QStringLiteral("zh-Hans")));
                           },
                       .held = [this] { return embedding_->recognizerHeld(); }});
    // statusLine is overloaded in CaptionControl, so the slot must be picked by its argument type;
    // the bare member address would be ambiguous.
    connect(audio_.get(), &AudioControl::statusLine, captions_.get(),
            qOverload<const QString&>(&CaptionControl::statusLine));
    questions_ = std::make_unique<QuestionsControl>(services_, *notes_);
    // The loader passes a guarded pointer, made at the time of the call, to a static function. A
    // load that takes a while can then notice that the embedding concern has been destroyed.
    questions_->setSearchModelLoader(
        [this] { return EmbeddingControl::loadSearchModel(QPointer(embedding_.get())); });
}

// The speakers of the live session: the diarizer's control, the voices, the line speaker
// steps, and what the captions, the audio and the session call of them.
void Engine::makeSpeakerParts() {
    speakers_ =
        std::make_unique<SpeakerControl>(services_, *session_, *captions_, *notes_, *recognizer_);
    voices_ =
        std::make_unique<VoiceControl>(services_, *session_, *captions_, *knowledge_, *speakers_);
    // The two need each other: the voices take the speakers in their constructor, so the way back
    // has to be set once both exist.
    speakers_->setVoices(voices_.get());
    lineSpeakers_ = std::make_unique<LineSpeakerSteps>(services_, *captions_, *recognizer_, *audio_,
                                                       *speakers_);
    // Closes another circle: the line speaker steps are built on the captions, which were made
    // first and learn of them here.
    captions_->setLineSpeakers(lineSpeakers_.get());
    // The tagger is asked for on each call, so the audio always gets the one the speakers hold at
    // that moment and not one kept from construction.
    audio_->speakerTagger = [this] { return speakers_->speakerTagger(); };
    // This is the address of an object that speakers_ hands out by reference, not a callback, so
    // it holds good only as long as speakers_ keeps that object.
    audio_->channelTimeline = &speakers_->channelTimeline();
    // The session was made before the speakers and reaches them through these steps. start() also
    // applies the speaker settings once itself, ahead of the launch chain.
    session_->setSpeakerSteps({.applySettings = [this] { speakers_->applySpeakerSettings(); },
                               .reset = [this] { speakers_->resetSession(); }});
    voices_->setTargetProject([this] { return knowledge_->targetProject(); });
}

// The saved records' reader, the vocabulary files and the target project's vocabulary, then
// the session's record with what saves through it, the demo's seeding and the media import.
void Engine::makeRecordParts() {
    // First of the record parts because the vocabulary files below, and later the notes'
    // regeneration, read saved records through it.
    recordAccess_ = std::make_unique<RecordAccess>(services_, *knowledge_);
    vocabularyFiles_ = std::make_unique<VocabularyFiles>(
        services_, VocabularyFiles::Parts{.knowledge = *knowledge_,
                                          .vocabulary = *vocabulary_,
                                          .access = *recordAccess_});
    // Joins the target project's file to the live engines, hence the references to the notes, the
    // recognizer and the AI concern. *ai_ is dereferenced here, so makeAi() must have run.
    projectVocabulary_ = std::make_unique<ProjectVocabulary>(
        services_, ProjectVocabulary::Parts{.knowledge = *knowledge_,
                                            .vocabulary = *vocabulary_,
                                            .files = *vocabularyFiles_,
                                            .notes = *notes_,
                                            .recognizer = *recognizer_,
                                            .ai = *ai_});

    // `.vocabulary` is the ProjectVocabulary in this list, whereas most other parts get the
    // VocabularyControl under that field name. Take care when copying one of these lists for
    // another part.
    records_ = std::make_unique<RecordsControl>(
        services_, RecordsControl::Parts{.audio = *audio_,
                                         .captions = *captions_,
                                         .notes = *notes_,
                                         .knowledge = *knowledge_,
                                         .session = *session_,
                                         .voices = *voices_,
                                         .vocabulary = *projectVocabulary_});
    // The records take the session by reference, so the session, made earlier, gets its finisher
    // through a setter.
    session_->setFinisher(records_.get());
    // The running title, the translation queue and the speakers exist by now, but the calendar is
    // made only in wireCalendar(). Because each link goes through `this`, it finds the calendar
    // when called; capturing calendar_.get() here would keep a null pointer.
    records_->setLinks({
        .refreshRunningTitle = [this] { return runningTitle_->updateRunningTitle(false); },
        .runningTitle = [this] { return runningTitle_->runningTitle(); },
        .waitForTranslations =
            [this](double seconds) { return translationQueue_->waitForTranslations(seconds); },
        .speakerTagger = [this] { return speakers_->speakerTagger(); },
        .clearCalendarContext = [this] { calendar_->clearCalendarContext(); },
    });
    connect(records_.get(), &RecordsControl::recordsRequestChanged, this,
            &Engine::recordsRequestChanged);
    // The handler holds the records' address itself and not `this`, so records_ must keep the same
    // object for as long as the capture can report interruptions.
    audio_->capture().onInterruption = [records = records_.get()](bool began) {
        records->handleAudioInterruption(began);
    };
    // Forgotten lines must also leave the speakers' state. The translation queue listens to the
    // same signal, connected in wireLiveFollowUp().
    connect(captions_.get(), &CaptionControl::linesForgotten, speakers_.get(),
            &SpeakerControl::forgetLines);
    // Only collects the references the seeding needs. Nothing is seeded until start() finds a demo
    // language.
    demo_ =
        std::make_unique<DemoSeeding>(services_, DemoSeeding::Parts{.audio = *audio_,
                                                                    .captions = *captions_,
                                                                    .notes = *notes_,
                                                                    .recognizer = *recognizer_,
                                                                    .knowledge = *knowledge_,
                                                                    .session = *session_,
                                                                    .records = *records_,
                                                                    .translation = *translation_,
                                                                    .ai = *ai_});
    // Held by a shared pointer, unlike the other parts made here, so another holder could keep it
    // alive longer. It refers to parts this controller owns, which have to outlive its use of
    // them.
    imports_ =
        std::make_shared<ImportControl>(services_, ImportControl::Parts{.knowledge = *knowledge_,
                                                                        .vocabulary = *vocabulary_,
                                                                        .session = *session_,
                                                                        .ai = *ai_});
    connect(imports_.get(), &ImportControl::vocabularySuggestionsWanted, projectVocabulary_.get(),
            &ProjectVocabulary::requestSuggestions);
}

// The parts' changes the screens see through this facade's properties.
void Engine::relayToScreens() {
    // Signal is connected to signal: the facade emits its own whenever the part does, with no slot
    // between. Three more relays stand where their parts are made: recordsRequestChanged,
    // translateBacklogChanged and runningTitleChanged.
    connect(recognizer_.get(), &RecognizerControl::asrEnabledChanged, this,
            &Engine::asrEnabledChanged);
    connect(recognizer_.get(), &RecognizerControl::engineChanged, this,
            &Engine::recognizerEngineChanged);
    connect(recognizer_.get(), &RecognizerControl::languageChanged, this, &Engine::languageChanged);
    connect(translation_.get(), &TranslationControl::translateEnabledChanged, this,
            &Engine::translateEnabledChanged);
    connect(audio_.get(), &AudioControl::deviceNameChanged, this, &Engine::deviceNameChanged);
    connect(session_.get(), &SessionControl::eventActiveChanged, this, &Engine::eventActiveChanged);
    connect(notes_.get(), &NotesControl::notesMarkdownChanged, this, &Engine::notesMarkdownChanged);
    connect(knowledge_.get(), &KnowledgeControl::kbLiveChunksChanged, this,
            &Engine::kbLiveChunksChanged);
    connect(captions_.get(), &CaptionControl::captionsChanged, this, &Engine::captionsChanged);
    connect(captions_.get(), &CaptionControl::quoteChanged, this, &Engine::quoteChanged);
    connect(speakers_.get(), &SpeakerControl::speakerIdActiveChanged, this,
            &Engine::speakerIdActiveChanged);
    connect(voices_.get(), &VoiceControl::voiceprintTotalChanged, this,
            &Engine::voiceprintTotalChanged);
    connect(ai_.get(), &AiConcern::changed, this, &Engine::aiChanged);
    connect(ai_.get(), &AiConcern::uiLangChanged, this, &Engine::uiLangChanged);
}

// The periodic work of the live session and the steps of a quit.
void Engine::wireLoops() {
    // Made after the AI concern because the loops take *ai_. They do nothing yet; start() sets
    // them going.
    loops_ =
        std::make_unique<SessionLoops>(services_, SessionLoops::Parts{.audio = *audio_,
                                                                      .recognizer = *recognizer_,
                                                                      .captions = *captions_,
                                                                      .notes = *notes_,
                                                                      .translation = *translation_,
                                                                      .session = *session_,
                                                                      .ai = *ai_});
    loops_->speakerTagger = [this] { return speakers_->speakerTagger(); };
    // The records hold the draft and the snapshot, but the session runs the quit, so each step is
    // lent to it as a callback.
    session_->setQuitSteps({
        .quitDraft = [this] { return records_->quitDraft(); },
        .keepSession = [this] { records_->writeSessionSnapshot(true); },
        .cancelSnapshots = [this] { records_->cancelSnapshotTask(); },
        .removeSnapshot = [this] { records_->removeSessionSnapshot(); },
        .saveUnsaved = [this] { return records_->saveUnsavedSessions(); },
        .stopPeriodicTasks =
            [this] {
                // Undoes the two calls in start(), which sets the loops and the health checks
                // going separately. Periodic work added there needs its stop here as well.
                ai_->stopHealthChecks();
                loops_->stopPeriodicTasks();
            },
    });
}

// The calendar and the place of a starting session.
void Engine::wireCalendar() {
    calendar_ = std::make_unique<CalendarControl>(
        services_, CalendarControl::Parts{.vocabulary = *vocabulary_,
                                          .voices = *voices_,
                                          .captions = *captions_,
                                          .recognizer = *recognizer_});
    // The names of the speakers present may tell which of the calendar's events this is.
    connect(speakers_.get(), &SpeakerControl::speakerNamed, calendar_.get(),
            &CalendarControl::matchCalendarByPresence);
    connect(voices_.get(), &VoiceControl::voiceGuessed, calendar_.get(),
            &CalendarControl::matchCalendarByPresence);
    // The session starts without knowing the calendar, the records or the voices, and calls them
    // through these steps. `updateAgentContext` hands the questions engine finished text, so that
    // text stays as it was until set again; the AI concern instead gets agentContext() as a
    // callback.
    session_->setContextSteps({
        .clearCalendar = [this] { calendar_->clearCalendarContext(); },
        .clearLocation = [this] { records_->setEventLocation(std::nullopt); },
        .loadVoiceprints = [this] { return voices_->loadVoiceprintLibrary(); },
        .loadCalendar = [this] { return calendar_->loadCalendarContext(); },
        .tagLocation =
            [this] {
                // The place arrives through a callback, possibly after this step has returned. An
                // empty result is passed on too and leaves the record in the same state as
                // `clearLocation`, with no place.
                calendar_->tagEventLocation([this](std::optional<QString> place) {
                    records_->setEventLocation(std::move(place));
                });
            },
        .updateAgentContext = [this] { notes_->questions()->set_agent_context(agentContext()); },
    });
}

// The pre-start checklist.
void Engine::wireReadiness() {
    readiness_ = std::make_unique<ReadinessControl>(
        services_, ReadinessControl::Parts{.recognizer = *recognizer_,
                                           .translation = *translation_,
                                           .ai = *ai_,
                                           .speakers = *speakers_});
    // Errors of the time without a language model are not carried into the time with one.
    connect(ai_.get(), &AiConcern::aiBecameAvailable, notes_.get(),
            &NotesControl::forgetEngineErrors);
}

// The projects' files: the trash, sharing, linked folders with their index, projects.
void Engine::wireProjects() {
    // New passages get their vectors from the knowledge base's embedding pass.
    auto embed = [this] { embedding_->scheduleEmbedding(); };
    // The same `embed` callback goes to the trash, the sharing and the projects. It looks
    // embedding_ up when called, and the pass already exists from makeLiveParts().
    trash_ = std::make_unique<TrashControl>(services_, *knowledge_, embed);
    sharing_ = std::make_unique<MeetingSharing>(services_, *knowledge_,
                                                MeetingSharing::Links{.scheduleEmbedding = embed});
    // Order within this step: the folders take the trash, the indexer takes the folders, and the
    // projects take the trash.
    folders_ = std::make_unique<FolderLinkControl>(
        services_, FolderLinkControl::Parts{.knowledge = *knowledge_, .trash = *trash_});
    indexer_ = std::make_unique<FolderIndexer>(
        services_,
        FolderIndexer::Parts{
            .knowledge = *knowledge_, .folders = *folders_, .ai = *ai_, .session = *session_});
    // The indexer is built on the folders, so the folders, which ask for the index to be written,
    // get it afterwards as a callback.
    folders_->setIndexWriter([this](QString project, QString folder, bool rebuild) {
        // The names are parameters by value, so they can be moved into work that may outlast this
        // call, and the indexer goes along as a guarded pointer for the same reason.
        return FolderIndexer::writeFolderIndex(QPointer(indexer_.get()), std::move(project),
                                               std::move(folder), rebuild);
    });
    projects_ = std::make_unique<ProjectControl>(
        services_, *knowledge_, *trash_,
        ProjectControl::Links{.scheduleEmbedding = embed,
                              .syncLinkedFolder =
                                  [this](const QString& folder, const QString& project) {
                                      folders_->startSync(folder, project);
                                  },
                              .projectRenamed =
                                  [this](const QString& oldName, const QString& newName) {
                                      // The linked folders and the imports learn the new name
                                      // before the signal goes out, so whoever listens to the
                                      // facade finds both already using it.
                                      folders_->projectRenamed(oldName, newName);
                                      imports_->projectRenamed(oldName, newName);
                                      emit projectRenamed(oldName, newName);
                                  }});
}

// Edits of saved records, the import's operations on them, re-telling speakers, moves.
void Engine::wireRecordEdits() {
    // The imports were made earlier, in makeRecordParts(), and work on saved records through this
    // object. That is why their operations are set below and not passed to their constructor.
    recordEdits_ = std::make_unique<RecordEditControl>(
        services_, RecordEditControl::Parts{.knowledge = *knowledge_,
                                            .records = *records_,
                                            .voices = *voices_,
                                            .vocabularyFiles = *vocabularyFiles_});
    // A record recognized again gets its notes written again from its new transcript.
    imports_->setRecordOperations(
        {.load = [this](const pelnor::KbFile& record) -> std::optional<TranscriptRecord> {
             // The knowledge base's core uses std::string and the controls use QString, so project
             // and name are converted on the way in, here and in the replacement below.
             auto editable = recordEdits_->loadTranscriptRecord(
                 QString::fromStdString(record.project), QString::fromStdString(record.name));
             if (!editable) {
                 return std::nullopt;
             }
             // Only the record is moved out to the import; whatever else the loaded result carries
             // is dropped with it.
             return std::move(editable->value);
         },
         .replaceTranscript =
             [this](const pelnor::KbFile& record,
                    const std::vector<TranscriptRecord::Line>& lines) {
                 return recordEdits_->replaceRecordTranscript(
                     QString::fromStdString(record.project), QString::fromStdString(record.name),
                     lines);
             },
         .regenerateNotes =
             [this](pelnor::KbFile record, ImportHost::NotesProgress progress) {
                 // regenerations_ is filled later, by wireRegenerations(). The guarded pointer is
                 // built at the time of the call, so it sees the object then; one built during
                 // this wiring would be null for good.
                 return notesWrittenAgain(QPointer(regenerations_.get()), std::move(record),
                                          std::move(progress));
             }});
    // Corrections made while a record is recognized again would be replaced by its new lines.
    recordEdits_->addInUseCheck(
        [this](const QString& key) { return imports_->recordRecognizedAgain() == key; });
    // The last argument lists the diarizer models to use. It captures copies of two device flags
    // and not `this`, so calling it does not depend on the controller.
    retell_ = std::make_unique<SpeakerRetellControl>(
        services_,
        SpeakerRetellControl::Parts{.knowledge = *knowledge_,
                                    .edits = *recordEdits_,
                                    .session = *session_,
                                    .imports = *imports_},
        [device = ModelStore::Device{.preciseAllowed = services_.device.preciseAllowed,
                                     .belowHardwareLine = services_.device.belowHardwareLine}] {
            // The preferred model comes first, the fallback second. With both found the list has
            // two entries, with the preferred alone it has one. Without a preferred model the
            // fallback is not looked up at all and the list is empty, so callers must cope with an
            // empty list.
            std::vector<pelnor::speech::SpeakerDiarizerModel> models;
            if (auto preferred = ModelStore::preferredDiarizerModel(device)) {
                models.push_back(std::move(*preferred));
                if (auto fallback = ModelStore::fallbackDiarizerModel(device)) {
                    models.push_back(std::move(*fallback));
                }
            }
            return models;
        });
    // A live session takes the diarizer's place: a re-telling under way stops.
    connect(session_.get(), &SessionControl::eventActiveChanged, this, [this] {
        // The signal fires at a session's end as well as at its start, so the state is tested and
        // the end cancels nothing.
        if (session_->eventActive()) {
            retell_->cancelRetell();
        }
    });
    recordMoves_ = std::make_unique<RecordMoveControl>(
        services_, RecordMoveControl::Parts{.knowledge = *knowledge_, .records = *records_});
    // A pin is read by the record's single key but written by project and name, so both forms must
    // denote the same record. Both go to projects_, made in wireProjects().
    recordMoves_->setPins(
        {.isPinned = [this](const QString& key) { return projects_->pinned().contains(key); },
         .setPinned = [this](const QString& project, const QString& name,
                             bool pinned) { projects_->setPinned(project, name, pinned); }});
}

// Questions asked of a project, and a project's digest.
void Engine::wireAsking() {
    // The live session and the project questions share the questions engine that notes_ owns, and
    // answers are published through the notes, so they end up in one list.
    asking_ = std::make_unique<AskControl>(
        services_,
        AskControl::Parts{
            .knowledge = *knowledge_,
            .embedding = *embedding_,
            .vocabulary = *vocabulary_,
            .vocabularyFiles = *vocabularyFiles_,
            .questions = notes_->questions(),
            .publishQaItems =
                [this](std::vector<pelnor::QaItem> items) { notes_->setQaItems(std::move(items)); },
            .demoAnswers =
                [this](const std::optional<QString>& newestRecord) {
                    // The language falls back to an empty string when this launch has no demo
                    // language. The wall clock is read on each call, so the sample answers are
                    // given the time at which they are asked for.
                    return Demo::projectAnswers(services_.demoLanguage.value_or(QString()),
                                                newestRecord, services_.clock->wall());
                }});
    // The model and the reason for its absence are looked up on each call, because applying the AI
    // settings again can change both during a run.
    digest_ = std::make_unique<ProjectDigest>(
        services_,
        ProjectDigest::Parts{.knowledge = *knowledge_,
                             .llm = [this] { return ai_->llm(); },
                             .aiUnavailableReason = [this] { return ai_->aiUnavailableReason(); }});
}

// The vocabulary in force follows its files; the vocabulary editor's host.
void Engine::wireVocabulary() {
    connect(knowledge_.get(), &KnowledgeControl::vocabularyFileSaved, vocabularyFiles_.get(),
            &VocabularyFiles::countVocabulary);
    // The live engines follow the vocabulary in force: the global list changed, or the
    // target project's file was saved.
    connect(vocabulary_.get(), &VocabularyControl::globalVocabularyChanged, this, [this] {
        // Both calls are needed: the first brings the vocabulary to the live engines, the second
        // renews the agent's context, whose text also contains the global vocabulary.
        projectVocabulary_->applyVocabulary();
        ai_->applyAgentContext();
    });
    connect(vocabularyFiles_.get(), &VocabularyFiles::vocabularySaved, this,
            [this](const QString&, bool target) {
                // A saved file changes the vocabulary in force only if it belongs to the target
                // project. Another project's file is not loaded here, so saving it leaves the live
                // engines as they are.
                if (target) {
                    projectVocabulary_->loadProjectVocabulary();
                }
            });
    connect(vocabularyFiles_.get(), &VocabularyFiles::embeddingWanted, embedding_.get(),
            &EmbeddingControl::scheduleEmbedding);
    vocabularyHost_ = std::make_unique<VocabularyEditorHost>(
        VocabularyEditorHost::Parts{.files = *vocabularyFiles_,
                                    .project = *projectVocabulary_,
                                    .knowledge = *knowledge_,
                                    .vocabulary = *vocabulary_,
                                    .ai = *ai_});
}

// Saved records' notes written again, and the edits kept off a record in regeneration.
void Engine::wireRegenerations() {
    // Edits and regenerations watch each other: this callback asks the record edits whether a
    // record is in use, and the check added below tells the edits which record is being
    // regenerated. Both must stay, or the two could write the same record at once.
    regenerations_ =
        std::make_unique<NotesRegeneration>(services_,
                                            NotesRegeneration::Parts{.knowledge = *knowledge_,
                                                                     .vocabulary = *vocabulary_,
                                                                     .notes = *notes_,
                                                                     .session = *session_,
                                                                     .access = *recordAccess_},
                                            [this](const QString& project, const QString& name) {
                                                return recordEdits_->isRecordInUse(project, name);
                                            });
    recordEdits_->addInUseCheck([this](const QString& key) {
        // Without a regeneration under way `held` is empty and the check answers false for every
        // key. With record A held, key A answers true and key B false, so other records stay open
        // to edits.
        const auto held = regenerations_->notesRegeneration();
        return held && held->id == key;
    });
}

// Committed lines go on to correction and translation, and make the running title; forgotten
// lines and a new session leave nothing of theirs there.
void Engine::wireLiveFollowUp() {
    // The correction comes first because the translation queue takes it by reference.
    correction_ = std::make_unique<CaptionCorrection>(
        services_,
        CaptionCorrection::Parts{.captions = *captions_, .vocabulary = *vocabulary_, .ai = *ai_});
    translationQueue_ = std::make_unique<TranslationQueue>(
        services_, TranslationQueue::Parts{.captions = *captions_,
                                           .correction = *correction_,
                                           .ai = *ai_,
                                           .translation = *translation_,
                                           .recognizer = *recognizer_,
                                           .vocabulary = *vocabulary_});
    // The captions keep a plain pointer to the queue, which the destructor takes back before the
    // members are destroyed.
    captions_->setFollowUp(translationQueue_.get());
    connect(captions_.get(), &CaptionControl::linesForgotten, translationQueue_.get(),
            &TranslationQueue::forgetLines);
    connect(translationQueue_.get(), &TranslationQueue::translateBacklogChanged, this,
            &Engine::translateBacklogChanged);
    runningTitle_ = std::make_unique<RunningTitle>(
        services_, RunningTitle::Parts{
                       .captions = *captions_, .notes = *notes_, .session = *session_, .ai = *ai_});
    connect(runningTitle_.get(), &RunningTitle::runningTitleChanged, this,
            &Engine::runningTitleChanged);
    // The questions engine's research agent knows which project the meeting is for.
    connect(knowledge_.get(), &KnowledgeControl::targetProjectChanged, ai_.get(),
            &AiConcern::applyAgentContext);
    // This runs in a live session, long after construction, so it may name records_, which
    // makeRecordParts() makes only after this step. A new part that keeps state per session needs
    // its reset added here.
    session_->setLiveReset([this] {
        // A session started afresh in place (the overlay's clear) names a record of its own:
        // its next save must not write over the one just saved.
        records_->setMeetingFile(std::nullopt);
        runningTitle_->reset();
        translationQueue_->resetSession();
        ai_->resetSession();
    });
}

// The running title is asked for from the ticks loop until the calendar names the meeting, and
// once more, within its bound, when the end form opens.
void Engine::wireTitles() {
    loops_->maybeStartRunningTitle = [this] { runningTitle_->maybeStartRunningTitle(); };
    runningTitle_->setCalendarTitle([this] { return calendar_->calendarTitle(); });
    // titleSteps() returns a reference, and the whole set is assigned at once: a step left out of
    // this list would be empty, even if it had been set before. The forced request passes a
    // guarded pointer, since the wait for a title may outlast the object.
    session_->titleSteps() = {
        .calendarTitle = [this] { return calendar_->calendarTitle(); },
        .runningTitle = [this] { return runningTitle_->runningTitle(); },
        .runningTitleLines =
            [this] { return static_cast<qsizetype>(runningTitle_->runningTitleLines()); },
        .forceRunningTitle =
            [this] { return RunningTitle::endOfSessionRequest(QPointer(runningTitle_.get())); },
    };
}

// The launch chain, strictly in this order: the knowledge base's place, Recently deleted, the
// session a crash cut off and the imports a full disk kept, the voiceprint libraries, an
// interrupted record move and the companion transcripts' names, the settings sync, the Teams
// connection. The trash, the recovered records and the voiceprints all live under the
// knowledge-base root that the first step settles.
void Engine::addLaunchSteps() {
    // The knowledge base is looked up when the step runs and passed as a guarded pointer, because
    // settling its place may suspend while the controller is being destroyed.
    session_->addLaunchStep(
        [this]() { return KnowledgeControl::placeKnowledgeBase(QPointer(knowledge_.get())); });
    session_->addLaunchStep([this]() -> QCoro::Task<> {
        // Moves that were cut off are finished before the list is read, so the list loaded next
        // shows them in their final place.
        trash_->finishInterruptedMoves();
        trash_->loadTrash();
        co_return;
    });
    // The session a crash cut off, and the imports a full disk kept, are saved before anything
    // else touches the records.
    session_->addLaunchStep([this]() -> QCoro::Task<> {
        records_->recoverInterruptedSession();
        imports_->saveImportsKeptBefore();
        co_return;
    });
    // The older voiceprint files are merged into the library, then its voices counted.
    session_->addLaunchStep([this]() -> QCoro::Task<> {
        // The merge may suspend, and the controller can be gone when it resumes. `self` lives in
        // the coroutine's frame and is tested before voices_ is touched again. The captured `this`
        // lives in the lambda object instead, so the session has to keep the step until its task
        // has ended.
        QPointer<Engine> self = this;
        co_await voices_->mergeVoiceprintLibraries();
        if (self) {
            voices_->countVoiceprints();
        }
    });
    // A move or rename that a crash cut off is settled before names are aligned.
    session_->addLaunchStep([this]() -> QCoro::Task<> {
        recordMoves_->finishInterruptedMove();
        recordEdits_->alignCompanionTranscriptNames();
        co_return;
    });
    session_->addLaunchStep([this]() -> QCoro::Task<> {
        // The settings sync is an optional service. Without it this step ends at once and the
        // chain goes on to Teams.
        if (services_.syncFolderSettings) {
            services_.syncFolderSettings->start(this);
        }
        co_return;
    });
    session_->addLaunchStep([this]() -> QCoro::Task<> {
        // Teams is made by the last step and not in the constructor, so teams_ is null until the
        // chain gets here and its users must test it. A launch that is kept apart passes an empty
        // legacy path, so it is not pointed at the standard file.
        teams_ = std::make_unique<Teams>(Teams::Services{
            .settings = *services_.settings,
            .secrets = *services_.secrets,
            .network = *services_.network,
            .webSignIn = *services_.webSignIn,
            .clock = services_.clock,
            .requestUpload =
                [this] {
                    if (services_.syncFolderSettings) {
                        services_.syncFolderSettings->defaultsChanged();
                    }
                },
            .log = services_.log,
            .legacyFilePath = services_.keptApart ? QString() : Teams::standardLegacyFilePath(),
        });
        co_return;
    });
}

// A knowledge base that replaces the one in use reaches every holder, and is never swapped
// while a session runs or a record is finalized.
void Engine::wireKnowledgeBase() {
    // `busy` is wider than isBusy(): with a session paused, no engine running and no record being
    // finalized, isBusy() is false, but eventActive() still makes this true and the knowledge base
    // stays.
    knowledge_->setLinks({
        // A paused session, whose recognizer is stopped, keeps its knowledge base too.
        .busy = [this] { return isBusy() || session_->eventActive(); },
        .liveText = [this] { return captions_->captions().plainText(); },
        .rescanned = [this] { voices_->countVoiceprints(); },
        .refreshed =
            [this] {
                // After a refresh the earlier vector progress no longer applies and is cleared,
                // and the target project's vocabulary is read again, as its file may differ.
                embedding_->updateVectorProgress(std::nullopt);
                projectVocabulary_->loadProjectVocabulary();
            },
        .scheduleEmbedding = [this] { embedding_->scheduleEmbedding(); },
        // A synced change may have brought another version of a project's vocabulary.
        .filesChanged = [this] { vocabularyFiles_->refreshVocabularySizes(); },
    });
    // Parts that hold a reference to knowledge_ can ask it for the current base. The questions
    // engine and the AI concern were given the base itself, so they have to be handed the new one
    // here. The settings are applied last, once the AI concern has it.
    connect(knowledge_.get(), &KnowledgeControl::kbReplaced, this, [this] {
        notes_->questions()->set_kb(
            std::make_shared<pelnor::KnowledgeBaseSource>(knowledge_->kb()));
        embedding_->knowledgeBaseReplaced();
        ai_->setKnowledgeBase(knowledge_->kb());
        ai_->applyAiSettings();
    });
    // Vectors are shared only while the documents are in the sync folder.
    connect(knowledge_.get(), &KnowledgeControl::kbInSyncFolderChanged, this, [this] {
        // Sharing is configured for the new place before a pass is scheduled, so that pass already
        // works under it. Leaving the sync folder changes the configuration but schedules nothing.
        embedding_->configureVectorSharing();
        if (knowledge_->kbInSyncFolder()) {
            embedding_->scheduleEmbedding();
        }
    });
    connect(imports_.get(), &ImportControl::embeddingWanted, embedding_.get(),
            &EmbeddingControl::scheduleEmbedding);
    connect(knowledge_.get(), &KnowledgeControl::embeddingWanted, embedding_.get(),
            &EmbeddingControl::scheduleEmbedding);
    connect(session_.get(), &SessionControl::eventActiveChanged, this, [this] {
        // The signal also fires when a session ends; the embedding pass is told of the start only.
        if (session_->eventActive()) {
            embedding_->sessionStarted();
        }
    });
    // The signal above reports later changes only, so the state at launch has to be configured
    // once by hand.
    embedding_->configureVectorSharing();
}

// Teams exists only once the launch chain has reached its last step. A call before that has no
// sign-in to reload and does nothing.
void Engine::reloadTeamsFromSettings() {
    if (teams_) {
        teams_->reloadSignIn();
    }
}

// Gathers what the AI concern may use into two lists: services, most of them by reference, and
// links back into the controller. The settings, the secrets, the API client and the consent alert
// are dereferenced here, so they must not be null.
std::unique_ptr<AiConcern> Engine::makeAi() {
    AiConcern::Services reach{
        .settings = *services_.settings,
        .secrets = *services_.secrets,
        .clock = services_.clock,
        .onDeviceModel = services_.onDeviceModel,
        .onDeviceModelPath = services_.onDeviceModelPath,
        .api = *services_.apiClient,
        .consentAlert = *services_.consentAlert,
        .log = services_.log,
    };
    // The first three fields are read now, so notes_ and knowledge_ must exist, and a replaced
    // knowledge base has to be set again later. The callbacks look their parts up when called and
    // may name parts made after this.
    AiConcern::Links links{
        .notes = notes_->notes(),
        .questions = notes_->questions(),
        .knowledgeBase = knowledge_->kb(),
        .addStatus =
            [this](const Wording& line) {
                // The inner lambda captures `line` by reference, which is valid only while this
                // callback runs, so the edit must be carried out before editCaptions() returns.
                captions_->editCaptions([&](CaptionModel& model) { model.addStatus(line); });
            },
        .demo = [this] { return services_.demoLanguage.has_value(); },
        .eventActive = [this] { return session_->eventActive(); },
        .agentContext = [this] { return agentContext(); },
        .scheduleEmbedding = [this] { embedding_->scheduleEmbedding(); },
        .prepareTranslator =
            [this](std::function<void(const QString&)> onStatus, const QString& target) {
                // The source is the recognizer's language at the time of the call, so after a
                // change of language the next request prepares the new pair.
                translation_->prepareTranslator(std::move(onStatus), recognizer_->language(),
                                                target);
            },
        .requestUpload =
            [this] {
                if (services_.syncFolderSettings) {
                    services_.syncFolderSettings->defaultsChanged();
                }
            },
    };
    return std::make_unique<AiConcern>(std::move(reach), std::move(links));
}

// Holds the sources for as long as the catalog asks them, whatever becomes of the controller.
QCoro::Task<> Engine::loadSpeechLanguages(std::shared_ptr<LanguageSources> sources,
                                          pelnor::LogSink log) {
    // The shared pointer is a parameter by value and so lives in the coroutine's frame until the
    // load ends. It is dereferenced without a test; start() checks it before calling.
    co_await LanguageCatalog::shared().load(*sources, std::move(log));
}

Engine::~Engine() {
    // This body runs before the members are destroyed. Clearing the pointer first keeps the
    // captions from passing a committed line to a queue that is gone.
    captions_->setFollowUp(nullptr);
    speechLanguages_.cancel();
    // Steps still to come would work on parts that are about to be destroyed, so the chain is
    // cancelled while all of them exist.
    launchChain_.cancel();
    // The captures feed the recognizer's box, which goes before the audio concern.
    audio_->release(2.0);
}

// True while an engine runs or a record is being finalized. A paused session does not count, so
// callers that must spare it also have to ask eventActive(), as the knowledge base's `busy` link
// does.
bool Engine::isBusy() const {
    return recognizer_->runningEngine() || records_->finalizingRecord();
}

// Null until start() has run: constructing a controller does not make it the current one.
Engine* Engine::current() {
    return current_.data();
}

void Engine::start() {
    // Set before anything else is started, so that code reached from the calls below already finds
    // the controller through current().
    current_ = this;
    // An application that sets no version gives an empty string, which the log shows as "?" so
    // that the line keeps its form.
    const QString version = QCoreApplication::applicationVersion();
    services_.logInfo(QStringLiteral("[app] Pelnor ") +
                      (version.isEmpty() ? QStringLiteral("?") : version) +
                      QStringLiteral(" core ") + QString::fromStdString(pelnor::core_version()) +
                      QStringLiteral(" starting; log: ") + services_.folders.logs +
                      QStringLiteral("/native.log"));
    // The listing runs the on-device translation's command: after the first window, whose
    // language menus fill in when it ends.
    services_.whenWindowShown([self = QPointer(this)] {
        // The window may first appear after the controller has gone, hence the guarded pointer.
        // Without language sources there is nothing to list, and the catalog stays as it is.
        if (self && self->services_.languageSources) {
            // The task is kept in a member so that the destructor can cancel it. The cancellation
            // token is not used by the load itself.
            self->speechLanguages_ = MainTask::start([self](std::shared_ptr<CancellationToken>) {
                return loadSpeechLanguages(self->services_.languageSources, self->services_.log);
            });
        }
    });
    speakers_->applySpeakerSettings();
    // The chain is not awaited: when a step suspends, the lines below go ahead while the rest is
    // still to come. Nothing started here may assume that the knowledge base is placed or Teams
    // made. The handle is kept for the destructor to cancel.
    launchChain_ = session_->runLaunchChain();
    loops_->startPeriodicTasks();
    ai_->startHealthChecks();
    session_->markStarted();
    if (services_.demoLanguage) {
        demo_->seed(*services_.demoLanguage, Demo::processArguments());
    }
}

// The constructor calls this for the recognizer before start() has the language listing loaded, so
// at that point it chooses among the languages the catalog holds without it.
QString Engine::defaultRecognitionLanguage() const {
    return SpeechLanguage::defaultSpeechLanguage(services_.localeCode,
                                                 LanguageCatalog::shared().speechLanguages());
}

// The saved order is read on each call and not kept, so a changed "projectOrder" takes effect at
// the next call. The list is taken by value so that it can be moved along.
std::vector<pelnor::KbProject>
Engine::orderedProjects(std::vector<pelnor::KbProject> projects) const {
    return ProjectOrder::orderedProjects(
        std::move(projects), services_.settings->strings(QStringLiteral("projectOrder")));
}

// Puts the present time, the user's name, the target project and both vocabularies into one text.
// The clock's time is cut to whole milliseconds for QDateTime, so 12.3456 s becomes 12.345 s, and
// a name of spaces alone is trimmed to nothing. The text is fixed once made, so holders need a new
// one when an ingredient changes.
std::string Engine::agentContext() const {
    return AgentContext::text(
               QDateTime::fromStdTimePoint(std::chrono::time_point_cast<std::chrono::milliseconds>(
                   services_.clock->wall())),
               services_.settings->string(QStringLiteral("userName")).trimmed(),
               knowledge_->targetProject(), vocabulary_->globalVocabulary(),
               vocabulary_->projectVocabulary())
        .toStdString();
}

// Worked out on each call from the captions of that moment. The recognizer's `context` link calls
// it, so it gets the state at the time it asks and not the state when it was wired.
QString Engine::attendeesContext() const {
    return vocabulary_->attendeesContext(captions_->captions(),
                                         services_.settings->string(QStringLiteral("userName")));
}

void Engine::logLanguages(const QString& uiCode) {
    const Settings& settings = *services_.settings;
    // Used for the log line alone. With the setting off the answer stays false; with it on, the
    // choice must also have a model name. A choice whose model name is empty is therefore logged
    // as "follow the meeting" even with the setting on.
    bool inDefault = false;
    if (settings.boolean(QStringLiteral("notesInDefaultLanguage"), true)) {
        inDefault = !DefaultLanguage::choice(uiCode).modelName.isEmpty();
    }
    services_.logInfo(QStringLiteral("[languages] interface ") + uiCode +
                      QStringLiteral("; notes and answers ") +
                      (inDefault ? QStringLiteral("in the default language")
                                 : QStringLiteral("follow the meeting")));
}

} // namespace corvela
