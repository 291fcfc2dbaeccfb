/*
 * Holds the state of one media import around its run: which file is held, what the probe found,
 * the options, the progress shown and the stage that decides which calls are accepted. prepare()
 * takes a file and fills the options from the settings, a worker thread probes it, and the answer
 * comes back through the event loop and moves the stage from probing to idle. From there cancel(),
 * retry() and closeSheet() act according to the stage and to whether a saved record is being
 * replaced. A file handed over as a copy is deleted by releaseFile() when it is replaced, closed
 * or the pipeline is destroyed.
 */
#include "import/ImportPipeline.h"

#include "languages/LanguageCatalog.h"
#include "languages/OnDeviceProvider.h"
#include "languages/TranslationBackend.h"
#include "languages/TranslationSessionHost.h"
#include "recognition/ModelStore.h"
#include "settings/Settings.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace corvela {

namespace {

// The parameters are values, not references, because the coroutine goes on after prepare() has
// returned. `done` may use the pipeline without a check of its own, since it is called only while
// `self` is still set.
QCoro::Task<> probeFile(
    QPointer<ImportPipeline> self, QString path,
    std::function<void(const std::expected<MediaDecoder::Info, MediaDecoder::Failure>&)> done) {
    const auto info = co_await QtConcurrent::run([path] { return MediaDecoder::probe(path); });
    // The pipeline may have been destroyed while the worker thread was reading the file.
    if (!self) {
        co_return;
    }
    // A probe that finished before the await would otherwise end inside prepare(): the result
    // always comes from the event loop, after the caller has seen the probing stage.
    QMetaObject::invokeMethod(
        self.data(),
        [self, info, done = std::move(done)] {
            if (self) {
                done(info);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

QString ImportPipeline::Notes::text() const {
    switch (kind) {
    case Kind::off:
        return QStringLiteral("off");
    case Kind::onDevice:
        return QStringLiteral("apple");
    case Kind::api:
        return QStringLiteral("api(\"") + id + QStringLiteral("\")");
    }
    return {};
}

// Idle, done, cancelled and failed are the stages at rest. prepare(), cancel(), closeSheet() and
// projectRenamed() all depend on this answer, so a new stage that does work must be listed here.
bool ImportPipeline::Stage::busy() const {
    return kind == Kind::probing || kind == Kind::transcribing || kind == Kind::translating ||
           kind == Kind::notes || kind == Kind::qa || kind == Kind::saving;
}

Wording ImportPipeline::Failure::description() const {
    switch (kind) {
    case Kind::engineUnavailable:
        return Wording::of(detail);
    case Kind::saveFailed:
        // With a detail the text is built from two templates, and the detail is worded by itself
        // first, so that a bilingual detail follows the language of the sentence around it.
        return detail.isEmpty()
                   ? Wording::of(QStringLiteral("保存失败 / saving failed"))
                   : Wording::pair(QStringLiteral("保存失败：%@"),
                                   QStringLiteral("saving failed: %@"), {Wording::of(detail)});
    case Kind::nothingRecognized:
        return Wording::of(QStringLiteral(
            "没有识别出任何内容（是不是选错了语言？）/ nothing was recognized (wrong language?)"));
    case Kind::projectGone:
        // The detail is a project's name here, so it is put in as it stands and not split as a
        // bilingual text.
        return Wording::pair(
            QStringLiteral("项目「%@」已不存在，请另选一个项目"),
            QStringLiteral("Project \"%@\" no longer exists; choose another project"), {detail});
    }
    return {};
}

ImportPipeline::RunError ImportPipeline::RunError::of(const Failure& failure) {
    // Indexed by the value of Failure::Kind, so the names must stay in the order of that enum. For
    // projectGone, value 3, with the detail Alpha, the logged text is projectGone("Alpha");
    // without a detail it is the bare name.
    static const char* names[] = {"engineUnavailable", "saveFailed", "nothingRecognized",
                                  "projectGone"};
    const QString name = QString::fromLatin1(names[static_cast<int>(failure.kind)]);
    return {false, failure.description(),
            failure.detail.isEmpty()
                ? name
                : name + QStringLiteral("(\"") + failure.detail + QStringLiteral("\")"),
            false};
}

ImportPipeline::RunError ImportPipeline::RunError::of(const MediaDecoder::Failure& failure) {
    return {false, failure.description(),
            failure.kind == MediaDecoder::Failure::Kind::noAudioTrack
                ? QStringLiteral("noAudioTrack")
                : QStringLiteral("cannotRead(\"") + failure.reason + QStringLiteral("\")"),
            false};
}

ImportPipeline::RunError ImportPipeline::RunError::of(const TranscriberError& error) {
    return {false, Wording::of(error.description()), error.description(), false};
}

// Members are built in the order the class declares them: services_ comes first, so the later ones
// read from it and not from the moved-from argument, and the translator exists before the host
// that refers to it. now() reads the clock here already, so services must bring one.
ImportPipeline::ImportPipeline(Services services, std::weak_ptr<ImportHost> engine, QObject* parent)
    : QObject(parent), services_(std::move(services)), engine_(std::move(engine)),
      onDeviceTranslator_(std::make_unique<OnDeviceTranslator>(services_.onDeviceTranslation,
                                                               services_.clock, services_.log)),
      translationHost_(std::make_unique<TranslationSessionHost>(*onDeviceTranslator_,
                                                                services_.onDeviceTranslation)),
      startedAt_(now()) {}

ImportPipeline::~ImportPipeline() {
    // The run is told to stop before the file it may be reading is removed.
    worker_.cancel();
    releaseFile();
}

void ImportPipeline::log(pelnor::LogLevel level, const QString& message) const {
    if (services_.log) {
        services_.log(level, message.toStdString());
    }
}

QDateTime ImportPipeline::now() const {
    // Takes the time from the clock in services, not from the system directly; the cast gives the
    // millisecond precision QDateTime works with.
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall()));
}

void ImportPipeline::setStage(Stage stage) {
    update(stage_, std::move(stage));
}

void ImportPipeline::setPresented(bool presented) {
    update(presented_, presented);
}

// Sends no changed signal, unlike the other setters.
void ImportPipeline::setConfig(const Config& config) {
    config_ = config;
}

// The run and the options can name different projects, so each is compared by itself. Only the
// options are shown, so only their change is signalled.
void ImportPipeline::projectRenamed(const QString& oldName, const QString& newName) {
    if (runProject_ == oldName && stage_.busy()) {
        runProject_ = newName;
    }
    if (config_.project == oldName) {
        config_.project = newName;
        emit changed();
    }
}

bool ImportPipeline::prepare(const QString& path, bool handedOver,
                             std::optional<pelnor::KbFile> target) {
    const QString name = QFileInfo(path).fileName();
    if (stage_.busy()) {
        log(pelnor::LogLevel::Warn, QStringLiteral("[import] busy, ignoring ") + name);
        return false;
    }
    // Must come before file_ and handedOver_ are overwritten: it decides by the old values whether
    // the previous file is deleted.
    releaseFile();
    target_ = std::move(target);
    handedOver_ = handedOver;
    file_ = path;
    fileName_ = name;
    duration_ = 0;
    created_.reset();
    sourceError_.reset();
    movie_ = false;
    resetProgress();
    stage_ = Stage::of(Stage::Kind::probing);
    // Options edited for an earlier file are not carried over; retry() is the way to keep them.
    config_ = settingsSnapshot();
    if (target_) {
        config_.project = QString::fromStdString(target_->project);
        // Translations again only for a record that had some.
        const auto engine = engine_.lock();
        const auto saved = engine ? engine->loadRecord(*target_) : std::nullopt;
        // Stays false when the controller is gone or the record cannot be read, so translation is
        // then turned off too, whatever the settings say.
        const bool translated =
            saved && std::ranges::any_of(saved->lines, [](const TranscriptRecord::Line& line) {
                return line.translation && !line.translation->isEmpty();
            });
        if (!translated) {
            config_.translation = Translation::off;
        }
    }
    // The record editor and reader show their own sheet for a record recognized again.
    presented_ = !target_;
    emit changed();
    log(pelnor::LogLevel::Info, QStringLiteral("[import] prepared ") + fileName_);
    const int serial = ++probeSerial_;
    QPointer<ImportPipeline> self(this);
    probeFile(self, path, [self, path, serial](const auto& info) {
        // An answer counts only for the latest probe and the file still held; once file_ is empty
        // it no longer equals any path.
        if (self->probeSerial_ != serial || self->file_ != path) {
            return;
        }
        if (info) {
            self->duration_ = info->duration;
            self->created_ = info->created;
            self->movie_ = info->hasVideo;
            if (!info->hasAudio) {
                self->sourceError_ = MediaDecoder::Failure::noAudioTrack().description();
            }
        } else {
            self->sourceError_ = info.error().description();
        }
        // Reached after a failed probe as well: an unreadable file or one without sound is told by
        // sourceError_, not by the failed stage.
        self->stage_ = Stage::of(Stage::Kind::idle);
        emit self->changed();
    });
    return true;
}

void ImportPipeline::cancel() {
    // While a file is only probed no run exists: a cancel there would stay pending for good.
    if (!stage_.busy() || !canCancel() || cancelling_ || !worker_.running()) {
        return;
    }
    update(cancelling_, true);
    log(pelnor::LogLevel::Info, QStringLiteral("[import] cancel asked for"));
    worker_.cancel();
}

// Without a target this is true even when nothing runs; cancel() checks that separately.
bool ImportPipeline::canCancel() const {
    // Once a record's transcript is being replaced, the old one is gone: the run finishes.
    return !target_ || (stage_.kind != Stage::Kind::notes && stage_.kind != Stage::Kind::saving);
}

// Keeps file_, config_ and what the probe found, so the file is not probed again. After
// closeSheet() no file is held and this does nothing.
void ImportPipeline::retry() {
    const auto kind = stage_.kind;
    if ((kind != Stage::Kind::done && kind != Stage::Kind::cancelled &&
         kind != Stage::Kind::failed) ||
        stage_.kept || !file_) {
        return;
    }
    resetProgress();
    setStage(Stage::of(Stage::Kind::idle));
    emit changed();
}

void ImportPipeline::closeSheet() {
    setPresented(false);
    // A busy run goes on unseen and still needs its file, so only the sheet is hidden.
    if (stage_.busy()) {
        return;
    }
    releaseFile();
    file_.reset();
    const auto kind = stage_.kind;
    if (kind == Stage::Kind::done || kind == Stage::Kind::cancelled ||
        kind == Stage::Kind::failed) {
        stage_ = Stage::of(Stage::Kind::idle);
    }
    emit changed();
}

// Deletes only a copy that was handed over, never a file the user chose. The cleared flag makes a
// second call harmless, as when the destructor follows closeSheet(). file_ itself stays set, so
// callers reset or replace it.
void ImportPipeline::releaseFile() {
    if (file_ && handedOver_) {
        QFile::remove(*file_);
    }
    handedOver_ = false;
}

void ImportPipeline::resetProgress() {
    recognized_ = 0;
    fed_ = 0;
    eta_.reset();
    partial_.clear();
    lines_.clear();
    toTranslate_ = 0;
    translated_ = 0;
    qaCount_ = 0;
    notesStatus_ = {};
    notesText_.clear();
    savedName_.reset();
    savedProject_.clear();
    statusLine_ = {};
    decodeNote_ = {};
    speakerNames_.clear();
    speakerAliases_.clear();
    emit changed();
}

ImportPipeline::Config ImportPipeline::settingsSnapshot() const {
    const Settings& settings = services_.settings;
    const auto engine = engine_.lock();
    Config config;
    config.project = settings.string(QStringLiteral("lastProject"));
    // Without a controller the project list is unknown, and the remembered name is kept unchecked.
    if (engine && !engine->kbProjects().contains(config.project)) {
        config.project = engine->targetProject();
    }
    const QList<RecognizerEngine> recognizers = recognizerEngines();
    config.asr = recognizerEngine(settings.string(QStringLiteral("engine")));
    if (!recognizers.contains(config.asr)) {
        config.asr = recognizers.isEmpty() ? RecognizerEngine::whisper : recognizers.first();
    }
    config.language = settings.string(QStringLiteral("language"));
    // Only whisper gets a default language here; for the other recognizers an empty setting stays
    // empty.
    if (config.asr == RecognizerEngine::whisper && config.language.isEmpty() && engine) {
        config.language = engine->defaultSpeechLanguage();
    }
    if (!settings.boolean(QStringLiteral("translateEnabled"), true)) {
        config.translation = Translation::off;
    } else {
        config.translation =
            translationBackend(settings.string(QStringLiteral("translationBackend"))) ==
                    TranslationBackend::languageModel
                ? Translation::ai
                : Translation::onDevice;
    }
    const QString provider = settings.string(QStringLiteral("apiProvider"), kOnDeviceProvider);
    config.notes = isOnDeviceProvider(provider) ? Notes::onDevice() : Notes::api(provider);
    const QList<Notes> engines = aiEngines();
    // Engines compare by kind and id, so a provider that is set but not offered now gives way to
    // the first one offered, or to none.
    if (!engines.contains(config.notes)) {
        config.notes = engines.isEmpty() ? Notes::off() : engines.first();
    }
    config.makeNotes = settings.boolean(QStringLiteral("notesEnabled"), true);
    config.makeQa = settings.boolean(QStringLiteral("qaEnabled"), true);
    const ModelStore::Device device{services_.preciseAllowed, services_.belowHardwareLine};
    // Speakers are told apart only if the setting is on and a model for it is installed; nemotron
    // counts only where the precise models may run.
    config.speakers =
        settings.boolean(QStringLiteral("speakerId"), true) &&
        (ModelStore::speakerModelInstalled() || ModelStore::efficientSpeakerModelInstalled() ||
         (device.preciseAllowed && ModelStore::nemotronInstalled()));
    return config;
}

bool ImportPipeline::sameLanguage(const QString& a, const QString& b) {
    if (a.isEmpty()) {
        return false;
    }
    // Either match is enough: "zh-CN" and "zh-TW" are the same language here because both begin
    // with "zh", even if their scripts differ. A code without "-" is compared whole, so "en"
    // matches "en-US".
    return LanguageCatalog::languageScriptCode(a) == LanguageCatalog::languageScriptCode(b) ||
           a.section(u'-', 0, 0) == b.section(u'-', 0, 0);
}

} // namespace corvela
