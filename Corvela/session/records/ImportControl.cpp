/*
 * Acts as the host of the media import: it builds the pipeline on demand and answers its questions
 * about projects, vocabulary, models and saved records by forwarding to the other controls. A
 * finished import comes back to be stored. If writing it fails, it joins a list of kept imports,
 * with a copy on disk where that is possible, and a single background task tries the list again at
 * intervals until it is empty. Imports kept by an earlier run enter the same list at launch.
 * Operations on saved records are supplied from outside after construction, and the methods give
 * an empty or false result while they are unset.
 */
#include "session/records/ImportControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "import/ImportedRecordFiles.h"
#include "languages/LanguageCatalog.h"
#include "languages/OnDeviceProvider.h"
#include "languages/SpeechLanguage.h"
#include "llm/LlmClient.h"
#include "platform/ondevice/OnDeviceChatBackend.h"
#include "questions/KnowledgeBaseSource.h"
#include "session/RecognizerFactory.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/SessionControl.h"
#include "session/records/RecordEditControl.h"
#include "session/records/RecordsControl.h"
#include "session/vocabulary/VocabularyControl.h"
#include "settings/AiConsent.h"
#include "settings/AiProvider.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QFile>

namespace corvela {

ImportControl::ImportControl(Services& services, Parts parts)
    : services_(services), parts_(parts) {}

ImportControl::~ImportControl() {
    // Ends the sleep of a waiting retry loop; the loop checks the token on waking, before it would
    // touch this object.
    retryTask_.cancel();
}

// Must not be called from the constructor: weak_from_this() is empty until a shared_ptr owns the
// object, and the pipeline would then have no host. Once made, the pipeline is not replaced, so
// the returned reference stays valid as long as this object.
ImportPipeline& ImportControl::importer() {
    if (!importer_) {
        // The lambdas below capture this shared copy and not `this`, so they keep the factory
        // alive and do not depend on the control.
        const std::shared_ptr<RecognizerFactory> recognizers = services_.recognizers;
        importer_ = std::make_unique<ImportPipeline>(
            ImportPipeline::Services{
                .settings = *services_.settings,
                .secrets = *services_.secrets,
                .clock = services_.clock,
                .log = services_.log,
                .onDeviceTranslation = services_.onDeviceTranslation,
                .speechAnalyzer = [recognizers] { return recognizers->speechAnalyzer(); },
                .speechAnalyzerSupports =
                    [recognizers](const QString& language) {
                        return recognizers->speechAnalyzerSupports(language);
                    },
                .speechAnalyzerInstalled =
                    [recognizers](const QString& language) {
                        return recognizers->speechAnalyzerInstalled(language);
                    },
                .classic = [recognizers] { return recognizers->classic(); },
                .precise =
                    [recognizers](pelnor::LocalAsrConfig config) {
                        return recognizers->precise(std::move(config));
                    },
                .preciseAllowed = services_.device.preciseAllowed,
                .belowHardwareLine = services_.device.belowHardwareLine,
                .preferredLanguages = services_.preferredLanguages},
            weak_from_this());
    }
    return *importer_;
}

bool ImportControl::eventActive() const {
    return parts_.session.eventActive();
}

QStringList ImportControl::kbProjects() const {
    QStringList names;
    for (const auto& project : parts_.knowledge.kbProjects()) {
        names << QString::fromStdString(project.name);
    }
    return names;
}

QString ImportControl::targetProject() const {
    return parts_.knowledge.targetProject();
}

void ImportControl::projectRenamed(const QString& oldName, const QString& newName) {
    // Looks at the member and not through importer(), so a rename does not build a pipeline that
    // has nothing to follow.
    if (importer_) {
        importer_->projectRenamed(oldName, newName);
    }
}

QString ImportControl::kbRoot() const {
    return parts_.knowledge.kbRoot();
}

QList<Vocabulary::Entry> ImportControl::globalVocabulary() const {
    return parts_.vocabulary.globalVocabulary();
}

std::shared_ptr<pelnor::PassageSource> ImportControl::kb() const {
    return std::make_shared<pelnor::KnowledgeBaseSource>(parts_.knowledge.kb());
}

// The client is returned even when it may not be used: `enabled` carries that decision, so callers
// get an object and not null. The on-device provider takes this path too, with its own client
// disabled and the on-device model attached as the fallback.
std::shared_ptr<pelnor::LlmClient> ImportControl::makeLlmClient(const QString& provider,
                                                                double timeoutSecs) const {
    const Settings& settings = *services_.settings;
    const AiProvider& entry = AiProvider::find(provider);
    const bool onDevice = isOnDeviceProvider(entry.id);
    QString key;
    // The on-device provider has no stored key to look up, so the secret store is left alone for
    // it.
    if (!onDevice) {
        key = services_.secrets->value(AiProvider::secretName(entry));
    }
    // A remote provider needs each of these: a key if its entry asks for one, being offered under
    // the settings, and consent. An entry with needsKey and an empty key gives false; an entry
    // without needsKey passes that test with an empty key.
    const bool enabled = !onDevice && (!entry.needsKey || !key.isEmpty()) &&
                         AiProvider::isOffered(entry, settings) &&
                         AiConsent::consentAllows(entry, settings);
    auto client = pelnor::LlmClient::create(
        pelnor::LlmConfig{
            .baseUrl = (onDevice ? AiProvider::find(QStringLiteral("openai")).baseUrl
                                 : AiProvider::effectiveBaseUrl(entry, settings))
                           .toStdString(),
            .apiKey = key.toStdString(),
            .model = AiProvider::effectiveModel(entry, settings).toStdString(),
            .reasoningEffort = entry.reasoning ? "none" : "",
            .timeoutSecs = timeoutSecs,
            .enabled = enabled,
            .provider = entry.id.toStdString(),
        },
        services_.clock);
    // For the on-device provider the fallback does not depend on the fmFallback setting; for the
    // others it does. In both cases it is attached only if the model is usable at this moment, so
    // a client made earlier does not gain it later.
    if ((onDevice || settings.boolean(QStringLiteral("fmFallback"))) && onDeviceModelUsable()) {
        client->set_fallback(std::make_shared<OnDeviceChatBackend>(
            services_.onDeviceModel, OnDeviceChatBackend::sharedGate(), services_.clock,
            services_.log));
    }
    return client;
}

bool ImportControl::onDeviceModelUsable() const {
    return OnDeviceChatBackend::availability(*services_.onDeviceModel).ok;
}

QString ImportControl::defaultSpeechLanguage() const {
    return SpeechLanguage::defaultSpeechLanguage(services_.localeCode,
                                                 LanguageCatalog::shared().speechLanguages());
}

// There are three outcomes. A stored record returns its name. A failure that was not about writing
// is reported with kept = false and the import is dropped here. A failed write puts the import
// into kept_, starts the retries and is reported with kept = true, so the caller can tell a delay
// from a loss.
std::expected<QString, ImportHost::SaveFailure>
ImportControl::saveImportedRecord(const ImportedRecord& record) {
    KnowledgeControl& knowledge = parts_.knowledge;
    // A kept import holds its name until it is stored.
    QStringList taken;
    for (const Kept& kept : kept_) {
        // Names count per project: a kept "Standup" in one project does not hold that name in
        // another.
        if (kept.import.record.project == record.project) {
            taken << kept.import.name;
        }
    }
    // The name is settled once and travels with the import, so the retries save under the same
    // name and do not choose again.
    KeptImport import{.record = record,
                      .name = ImportedRecordFiles::recordName(
                          knowledge.kbRoot() + u'/' + record.project,
                          ImportedRecordFiles::storedTitle(record.title), record.start, taken)};
    // Its title as the first try stored it, whatever the interface language is at the next.
    import.record.title = ImportedRecordFiles::storedTitle(record.title);
    const auto stored =
        ImportedRecordFiles(knowledge.kb(), services_.log).saveAs(import.record, import.name);
    if (stored) {
        announceSaved(record.project, *stored);
        return *stored;
    }
    if (!stored.error().writing) {
        knowledge.setKbStatus(stored.error().status);
        return std::unexpected(SaveFailure{.status = stored.error().status, .kept = false});
    }
    Kept kept{.import = std::move(import), .file = std::nullopt};
    // Without a file the import lives in kept_ alone: it is still retried while the program runs,
    // but the next launch cannot find it.
    if (const auto written = kept.import.write()) {
        kept.file = *written;
    } else {
        services_.logWarning(QStringLiteral("[import] the kept import has no room on disk: ") +
                             written.error());
    }
    services_.logWarning(QStringLiteral("[import] the import could not be saved (") +
                         stored.error().status.text() +
                         QStringLiteral("); it is kept and saved again once there is room"));
    kept_.push_back(std::move(kept));
    startRetries();
    Wording status = Wording::pair(QStringLiteral("%@；已保留，有空间后自动保存"),
                                   QStringLiteral("%@; it is kept and saved once there is room"),
                                   std::vector<Wording>{stored.error().status});
    knowledge.setKbStatus(status);
    return std::unexpected(SaveFailure{.status = std::move(status), .kept = true});
}

void ImportControl::announceSaved(const QString& project, const QString& name) {
    KnowledgeControl& knowledge = parts_.knowledge;
    knowledge.refreshKnowledgeBase();
    knowledge.setKbStatus(Wording::pair(QStringLiteral("已导入并存入「%@」：%@"),
                                        QStringLiteral("Imported and saved to %@: %@"),
                                        {project, name}));
    emit embeddingWanted();
}

// Goes through the whole list even after a failure, since a small import may fit where a large one
// did not. With A, B and C kept and B failing, A and C are stored and erased, B stays, and the
// result is true. That result is what keeps retryLoop() going.
bool ImportControl::saveKeptImports() {
    for (auto it = kept_.begin(); it != kept_.end();) {
        const ImportedRecord& record = it->import.record;
        const auto stored = ImportedRecordFiles(parts_.knowledge.kb(), services_.log)
                                .saveAs(record, it->import.name);
        if (!stored) {
            ++it;
            continue;
        }
        // Removed only after the record is stored, so an interruption between the two steps does
        // not lose the import. A failed removal is logged and does not hold back the rest.
        if (it->file && !QFile::remove(*it->file)) {
            services_.logWarning(QStringLiteral("[import] the kept import's file not removed: ") +
                                 *it->file);
        }
        services_.logInfo(
            QStringLiteral("[import] the import kept after a failed save is saved: ") +
            record.project + u'/' + *stored);
        announceSaved(record.project, *stored);
        // Comes last because `record` refers into this element. erase() returns the next one,
        // which is why the loop header does not advance.
        it = kept_.erase(it);
    }
    return !kept_.empty();
}

void ImportControl::saveImportsKeptBefore() {
    for (const QString& path : KeptImport::files()) {
        auto import = KeptImport::read(path);
        if (!import) {
            services_.logWarning(QStringLiteral("[import] a kept import cannot be read: ") + path +
                                 QStringLiteral(": ") + import.error());
            continue;
        }
        // The path is kept with the import so that a later successful save can remove the file.
        // Unreadable files were skipped above and stay on disk.
        kept_.push_back(Kept{.import = std::move(*import), .file = path});
    }
    // The first try is made at once; the timed loop starts only if something is left over.
    if (saveKeptImports()) {
        startRetries();
    }
}

void ImportControl::startRetries() {
    // One loop serves the whole list. An import kept while it runs is picked up on its next round,
    // so a second task would only repeat the saves.
    if (retryTask_.running()) {
        return;
    }
    QPointer<ImportControl> self = this;
    retryTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return retryLoop(self, std::move(cancel));
    });
}

// Static, with its arguments taken by value, so the coroutine frame owns what it needs and the
// control may be destroyed during a sleep.
QCoro::Task<> ImportControl::retryLoop(QPointer<ImportControl> self,
                                       std::shared_ptr<CancellationToken> cancel) {
    if (!self) {
        co_return;
    }
    // Held by the coroutine itself, because the sleep uses the clock by reference while `self` may
    // go away.
    const std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
    while (!cancel->isCancelled()) {
        co_await awaitEnd(cancellableSleep(*clock, RecordsControl::kRetryInterval, cancel));
        // The order matters: the object and the token are checked before the save is tried. The
        // loop also ends once nothing is kept, and a later failed save starts a new one.
        if (!self || cancel->isCancelled() || !self->saveKeptImports()) {
            co_return;
        }
    }
}

void ImportControl::suggestVocabulary(const QString& project) {
    // The project name is copied into the lambda, since the caller's string may be gone when it
    // runs. With `this` as context, Qt drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, project] { emit vocabularySuggestionsWanted(project); }, Qt::QueuedConnection);
}

std::optional<QString> ImportControl::recordRecognizedAgain() const {
    // A pipeline without a target is importing a new record, so there is no saved one to report.
    if (!importer_ || !importer_->target()) {
        return std::nullopt;
    }
    using Kind = ImportPipeline::Stage::Kind;
    const Kind kind = importer_->stage().kind;
    if (kind != Kind::probing && kind != Kind::transcribing && kind != Kind::translating) {
        return std::nullopt;
    }
    const pelnor::KbFile& target = *importer_->target();
    return RecordEditControl::recordKey(QString::fromStdString(target.project),
                                        QString::fromStdString(target.name));
}

std::optional<TranscriptRecord> ImportControl::loadRecord(const pelnor::KbFile& record) const {
    return records_.load ? records_.load(record) : std::nullopt;
}

bool ImportControl::replaceRecordTranscript(const pelnor::KbFile& record,
                                            const std::vector<TranscriptRecord::Line>& lines) {
    return records_.replaceTranscript && records_.replaceTranscript(record, lines);
}

std::optional<Wording> ImportControl::kbStatus() const {
    return parts_.knowledge.kbStatus();
}

bool ImportControl::aiAvailable() const {
    return parts_.ai.aiAvailable();
}

QCoro::Task<bool> ImportControl::regenerateNotes(pelnor::KbFile record, NotesProgress progress) {
    // Tested before the call because invoking an empty std::function throws.
    if (!records_.regenerateNotes) {
        co_return false;
    }
    co_return co_await records_.regenerateNotes(std::move(record), std::move(progress));
}

} // namespace corvela
