/*
 * Keeps an editable copy of one import's options and turns the pipeline's state into the strings,
 * flags and choice lists a view binds to. setEngine attaches the pipeline; until then the getters
 * that depend on it give empty, false, idle or generic answers. The option setters touch only the
 * copy and emit changed, and start() is where the copy reaches the pipeline. News from the
 * pipeline comes back through pipelineChanged, which takes its options afresh once a file has been
 * probed. Because nearly every property shares the one changed signal, whatever alters a displayed
 * value has to end by emitting it.
 */
#include "import/screens/ImportSheet.h"

#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "languages/OnDeviceProvider.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "session/ai/AiConcern.h"
#include "session/knowledge/KnowledgeControl.h"
#include "settings/AiProvider.h"
#include "settings/Settings.h"

#include <QLocale>

namespace corvela {

namespace {

using Kind = ImportPipeline::Stage::Kind;
using Notes = ImportPipeline::Notes;
using Translation = ImportPipeline::Translation;

// Keeps the catalog's order, which matters because languageFor falls back to the first code.
QStringList codesOf(const QList<LanguageCatalog::Entry>& entries) {
    QStringList codes;
    for (const auto& entry : entries) {
        codes << entry.code;
    }
    return codes;
}

} // namespace

ImportSheet::ImportSheet(QObject* parent) : QObject(parent) {}

ImportSheet::~ImportSheet() = default;

Engine* ImportSheet::engine() const {
    return engine_;
}

void ImportSheet::setEngine(Engine* engine) {
    // Only the first non-null engine is taken. A second pass would connect the signals again, and
    // each change would then be handled twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    importer_ = &engine->importer();
    config_ = importer_->config();
    // Seeded from the pipeline rather than left at idle: if probing is already under way,
    // pipelineChanged can still recognize its end.
    lastStage_ = importer_->stage().kind;
    startedAt_ = now();
    // The page gets callbacks instead of values because startedAt_ is set again by start() and AI
    // availability can change. They capture this, which is sound as progress_ is a member and goes
    // away with the sheet.
    progress_.follow(*importer_,
                     ImportProgressPage::Inputs{.aiAvailable = [this] { return aiAvailable(); },
                                                .startedAt = [this] { return startedAt_; },
                                                .now = [this] { return now(); }});
    connect(importer_, &ImportPipeline::changed, this, &ImportSheet::pipelineChanged);
    connect(&engine->knowledge(), &KnowledgeControl::kbProjectsChanged, this,
            &ImportSheet::changed);
    connect(&engine->knowledge(), &KnowledgeControl::kbFilesChanged, this, &ImportSheet::changed);
    // The chosen project renamed elsewhere stays chosen under its new name.
    connect(engine, &Engine::projectRenamed, this,
            [this](const QString& oldName, const QString& newName) {
                // With the old name left in place, projectNote() would no longer find it among the
                // projects, and canStart() would refuse a new import.
                if (config_.project == oldName) {
                    config_.project = newName;
                    emit changed();
                }
            });
    connect(engine, &Engine::eventActiveChanged, this, &ImportSheet::changed);
    // A change of AI setup can alter the list of notes engines, and the progress page reads
    // availability through a callback, so both are refreshed before the bindings are told.
    connect(engine, &Engine::aiChanged, this, [this] {
        refreshChoices();
        progress_.update();
        emit changed();
    });
    // The choice rows hold finished label texts, not keys, so a new interface language shows up
    // only when the rows are rebuilt.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        refreshChoices();
        progress_.update();
        emit changed();
    });
    connect(&LanguageCatalog::shared(), &LanguageCatalog::published, this, [this] {
        refreshLanguages();
        emit changed();
    });
    // The lists are filled before the signals go out, so a handler of engineChanged already finds
    // the rows.
    refreshChoices();
    refreshLanguages();
    emit engineChanged();
    emit changed();
}

void ImportSheet::pipelineChanged() {
    const Kind kind = importer_->stage().kind;
    // Only the step from probing to idle reloads the options. Testing for idle alone would
    // overwrite the user's picks on every later signal: probing then idle copies the pipeline's
    // options, idle then idle leaves config_ as it is. This relies on lastStage_ being updated at
    // the end of each call.
    if (lastStage_ == Kind::probing && kind == Kind::idle) {
        // The file has been probed: the pipeline's defaults for it.
        config_ = importer_->config();
        // Both refreshes come after the copy, since the language lists are built from the
        // recognizer and language in config_.
        refreshChoices();
        refreshLanguages();
    }
    lastStage_ = kind;
    emit changed();
}

// Rebuilds the rows of the three pickers from what the pipeline offers now. The selections in
// config_ are not touched, even if a selected engine is no longer among the rows.
void ImportSheet::refreshChoices() {
    if (!importer_) {
        return;
    }
    std::vector<std::pair<QString, QString>> recognizers;
    for (const RecognizerEngine engine : importer_->recognizerEngines()) {
        // The first of each pair is the tag, the same stored name that asr() returns and setAsr()
        // reads; the second is the label.
        recognizers.emplace_back(
            storedName(engine),
            engine == RecognizerEngine::precise
                ? L10n::text(QStringLiteral("精细模型 / Precise model"))
                : L10n::text(QStringLiteral("本机识别 / On-device recognizer")));
    }
    recognizers_.setChoices(std::move(recognizers));
    // These tags have to match the ones translation() returns and setTranslation() compares with.
    // A tag changed here alone would be taken as off.
    translators_.setChoices(
        {{QStringLiteral("off"), L10n::text(QStringLiteral("不翻译 / Off"))},
         {QStringLiteral("apple"),
          L10n::text(QStringLiteral("本机翻译（Apertium） / On-device translation (Apertium)"))},
         {QStringLiteral("ai"), L10n::text(QStringLiteral("AI / AI model"))}});
    // The off row is added by hand ahead of the pipeline's engines, so the picker has one row even
    // when no engine is offered.
    std::vector<std::pair<QString, QString>> engines{
        {Notes::off().text(), engineName(Notes::off())}};
    for (const Notes& engine : importer_->aiEngines()) {
        engines.emplace_back(engine.text(), engineName(engine));
    }
    notesEngines_.setChoices(std::move(engines));
}

void ImportSheet::refreshLanguages() {
    if (!importer_) {
        return;
    }
    const QList<LanguageCatalog::Entry> entries =
        LanguageCatalog::shared().recognizerLanguages(config_.asr);
    // The chosen language is an input of the split, which is why setLanguage calls this method
    // again although the recognizer, and so the set of entries, stays the same.
    const LanguageCatalog::MenuSplit split =
        LanguageCatalog::splitForMenu(entries, config_.language, QLocale::system().uiLanguages(),
                                      LanguageCatalog::currentRegion());
    languages_.setEntries(split.main);
    moreLanguages_.setEntries(split.more);
}

// Stages not named here count as running, so a new kind of stage shows the progress page unless it
// is given a case.
QString ImportSheet::phaseOf(Kind kind) {
    switch (kind) {
    case Kind::idle:
    case Kind::probing:
        return QStringLiteral("options");
    case Kind::done:
    case Kind::cancelled:
    case Kind::failed:
        return QStringLiteral("finished");
    default:
        return QStringLiteral("running");
    }
}

QString ImportSheet::phase() const {
    return phaseOf(importer_ ? importer_->stage().kind : Kind::idle);
}

QString ImportSheet::stage() const {
    // Indexed by the numeric value of Stage::Kind, so the order and number of names must follow
    // the enum. A kind inserted there needs its name at the same position here.
    static const char* const names[] = {"idle", "probing", "transcribing", "translating", "notes",
                                        "qa",   "saving",  "done",         "cancelled",   "failed"};
    return QString::fromLatin1(
        names[static_cast<int>(importer_ ? importer_->stage().kind : Kind::idle)]);
}

bool ImportSheet::movie() const {
    return importer_ && importer_->isMovie();
}

QString ImportSheet::title() const {
    // Recognizing a saved record again takes precedence over the file name, so the header says
    // what the run does rather than which recording it reads.
    if (importer_ && importer_->target()) {
        return L10n::text(QStringLiteral("按录音重新识别 / Recognize again from the recording"));
    }
    if (importer_ && !importer_->fileName().isEmpty()) {
        return importer_->fileName();
    }
    return L10n::text(QStringLiteral("导入录音 / 视频 / Import a recording or video"));
}

QString ImportSheet::subtitle() const {
    if (!importer_) {
        return {};
    }
    // The error is tested first, so it is shown whatever the stage. The duration line appears only
    // when there is neither an error nor probing in progress.
    if (importer_->sourceError()) {
        return importer_->sourceError()->text();
    }
    if (importer_->stage().kind == Kind::probing) {
        return L10n::text(QStringLiteral("正在读取文件信息… / reading the file…"));
    }
    return fileLine(importer_->duration(), importer_->created());
}

bool ImportSheet::subtitleIsError() const {
    return importer_ && importer_->sourceError().has_value();
}

// The date is converted to local time and written in the interface language. A recording made on 5
// March 2024 at 14:05 local time reads "Mar 5, 2024 at 2:05 PM" in English and "2024年3月5日 14:05"
// in Chinese.
QString ImportSheet::fileLine(double duration, const std::optional<QDateTime>& created) {
    QString line = L10n::pair(QStringLiteral("时长 %@"), QStringLiteral("Duration %@"),
                              {MediaDecoder::clockText(duration)});
    if (created) {
        // The prefix test covers the script variants too, such as zh-Hans and zh-Hant; other
        // languages get the English form.
        const bool chinese = L10n::lang().startsWith(u"zh");
        const QLocale locale(chinese ? QLocale::Chinese : QLocale::English);
        // The medium date and the short time of the interface's locale.
        const QString when = locale.toString(created->toLocalTime(),
                                             chinese ? QStringLiteral("yyyy年M月d日 HH:mm")
                                                     : QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
        line += QStringLiteral(" · ") +
                L10n::pair(QStringLiteral("录制于 %@"), QStringLiteral("recorded %@"), {when});
    }
    return line;
}

bool ImportSheet::recognizeAgain() const {
    return importer_ && importer_->target().has_value();
}

QString ImportSheet::recordName() const {
    // This check is also what makes dereferencing the target below valid.
    if (!recognizeAgain()) {
        return {};
    }
    return QString::fromStdString(importer_->target()->name).remove(QStringLiteral(".md"));
}

QStringList ImportSheet::projects() const {
    QStringList names;
    if (engine_) {
        for (const auto& project : engine_->knowledge().kbProjects()) {
            names << QString::fromStdString(project.name);
        }
    }
    return names;
}

void ImportSheet::setProject(const QString& project) {
    if (project != config_.project) {
        config_.project = project;
        emit changed();
    }
}

// Uses the text of the pipeline's own projectGone failure, so the warning before a run and the
// failure read alike. canStart() takes an empty note to mean that the project is usable, so this
// must stay empty when there is nothing wrong.
QString ImportSheet::projectNote() const {
    // An empty choice files into the target project, which always exists.
    if (!engine_ || recognizeAgain() || config_.project.isEmpty() ||
        projects().contains(config_.project)) {
        return {};
    }
    return ImportPipeline::Failure{ImportPipeline::Failure::Kind::projectGone, config_.project}
        .description()
        .text();
}

// With the codes en and ja, ja stays ja while fr becomes en, the first one. With no codes the
// result is empty.
QString ImportSheet::languageFor(const QString& language, const QStringList& codes) {
    if (codes.contains(language)) {
        return language;
    }
    return codes.isEmpty() ? QString() : codes.first();
}

void ImportSheet::setAsr(const QString& asr) {
    const RecognizerEngine engine = recognizerEngine(asr);
    if (engine == config_.asr) {
        return;
    }
    config_.asr = engine;
    // The new recognizer is already in config_.asr here, so the codes are those it offers. The
    // language has to be settled before refreshLanguages(), which splits the menu around it.
    config_.language = languageFor(
        config_.language, codesOf(LanguageCatalog::shared().recognizerLanguages(config_.asr)));
    refreshLanguages();
    emit changed();
}

void ImportSheet::setLanguage(const QString& language) {
    if (language != config_.language) {
        config_.language = language;
        refreshLanguages();
        emit changed();
    }
}

bool ImportSheet::speakerModelAtHand(bool speakerModel, bool efficientModel, bool preciseAllowed,
                                     bool nemotron) {
    // The last model counts only on a device that allows precise recognition; the other two count
    // wherever they are installed.
    return speakerModel || efficientModel || (preciseAllowed && nemotron);
}

bool ImportSheet::showsSpeakers() const {
    return engine_ && speakerModelAtHand(ModelStore::speakerModelInstalled(),
                                         ModelStore::efficientSpeakerModelInstalled(),
                                         engine_->services().device.preciseAllowed,
                                         ModelStore::nemotronInstalled());
}

void ImportSheet::setSpeakers(bool on) {
    if (on != config_.speakers) {
        config_.speakers = on;
        emit changed();
    }
}

QString ImportSheet::translation() const {
    switch (config_.translation) {
    case Translation::onDevice:
        return QStringLiteral("apple");
    case Translation::ai:
        return QStringLiteral("ai");
    default:
        return QStringLiteral("off");
    }
}

// Inverse of translation(): "apple" stands for the on-device translator, and a tag that is neither
// "apple" nor "ai" means off.
void ImportSheet::setTranslation(const QString& tag) {
    const Translation value = tag == u"apple" ? Translation::onDevice
                              : tag == u"ai"  ? Translation::ai
                                              : Translation::off;
    if (value != config_.translation) {
        config_.translation = value;
        emit changed();
    }
}

bool ImportSheet::sameLanguageAs(const QString& language, const QString& target) {
    // Both codes go through the same reduction before they are compared, so differently written
    // codes can still match. An empty language is ruled out first, as it names nothing to compare.
    return !language.isEmpty() && LanguageCatalog::languageScriptCode(language) ==
                                      LanguageCatalog::languageScriptCode(target);
}

bool ImportSheet::sameLanguage() const {
    return sameLanguageAs(config_.language, targetLanguage());
}

QString ImportSheet::targetLanguage() const {
    return engine_ ? engine_->services().settings->string(QStringLiteral("targetLanguage"),
                                                          QStringLiteral("zh-Hans"))
                   : QString();
}

QString ImportSheet::targetName() const {
    return LanguageCatalog::displayName(targetLanguage());
}

// Notes switched off does not leave AI translation without an engine, as the provider from the
// settings steps in. An on-device provider becomes Notes::onDevice() rather than an api value, so
// engineName() labels it as the on-device model.
Notes ImportSheet::effectiveEngine(const Notes& notes, const QString& apiProvider) {
    if (notes.kind != Notes::Kind::off) {
        return notes;
    }
    if (isOnDeviceProvider(apiProvider)) {
        return Notes::onDevice();
    }
    return Notes::api(apiProvider);
}

QString ImportSheet::engineName(const Notes& engine) {
    switch (engine.kind) {
    case Notes::Kind::off:
        return L10n::text(QStringLiteral("不生成 / Off"));
    case Notes::Kind::onDevice:
        return L10n::text(QStringLiteral("本机模型 / On-device model"));
    case Notes::Kind::api:
        return L10n::text(AiProvider::find(engine.id).name);
    }
    // Reached only for a value outside the enum. Having no default above lets the compiler warn
    // when a new kind lacks a case.
    return {};
}

QString ImportSheet::translatedBy() const {
    if (config_.translation != Translation::ai || !engine_) {
        return {};
    }
    const Notes engine = effectiveEngine(
        config_.notes, engine_->services().settings->string(QStringLiteral("apiProvider")));
    return L10n::pair(QStringLiteral("用「%@」翻译"), QStringLiteral("Translated by %@"),
                      {engineName(engine)});
}

void ImportSheet::setNotes(const QString& tag) {
    if (tag == config_.notes.text() || !importer_) {
        return;
    }
    // The tag is looked up among the engines offered now instead of being parsed, so a tag that is
    // no longer on offer selects off.
    Notes picked = Notes::off();
    for (const Notes& engine : importer_->aiEngines()) {
        if (engine.text() == tag) {
            picked = engine;
        }
    }
    config_.notes = picked;
    emit changed();
}

void ImportSheet::setMakeNotes(bool on) {
    if (on != config_.makeNotes) {
        config_.makeNotes = on;
        emit changed();
    }
}

void ImportSheet::setMakeQa(bool on) {
    if (on != config_.makeQa) {
        config_.makeQa = on;
        emit changed();
    }
}

bool ImportSheet::notesTogglesEnabled() const {
    // Recognizing a record again does not go by the notes engine picked here, only by whether AI
    // is available at all. A new import needs an engine other than off.
    return recognizeAgain() ? aiAvailable() : config_.notes.kind != Notes::Kind::off;
}

bool ImportSheet::aiAvailable() const {
    return engine_ && engine_->aiAvailable();
}

bool ImportSheet::showsNoEngineNote() const {
    if (!importer_) {
        return false;
    }
    // The same division as in notesTogglesEnabled(): overall availability for a record recognized
    // again, the list of offered engines for a new import.
    return recognizeAgain() ? !aiAvailable() : importer_->aiEngines().isEmpty();
}

bool ImportSheet::eventActive() const {
    return engine_ && engine_->eventActive();
}

// Both the state of the Start button and the guard inside start(), so a condition added here takes
// effect in both places.
bool ImportSheet::canStart() const {
    return importer_ && !importer_->sourceError() && importer_->stage().kind != Kind::probing &&
           !eventActive() && importer_->file().has_value() && projectNote().isEmpty();
}

bool ImportSheet::cancelling() const {
    return importer_ && importer_->cancelling();
}

bool ImportSheet::canCancel() const {
    return importer_ && importer_->canCancel();
}

bool ImportSheet::canRetry() const {
    if (!importer_) {
        return false;
    }
    const ImportPipeline::Stage& stage = importer_->stage();
    return stage.kind == Kind::cancelled || (stage.kind == Kind::failed && !stage.kept);
}

// Finds the stored file by project and name together, since two projects may hold files of the
// same name. If the knowledge base does not list the file yet, the result is empty and the View
// button stays hidden; kbFilesChanged then emits changed and the lookup runs again.
std::optional<pelnor::KbFile> ImportSheet::savedRecord() const {
    if (!importer_ || importer_->target() || importer_->stage().kind != Kind::done ||
        !importer_->savedName()) {
        return std::nullopt;
    }
    const std::string project = importer_->savedProject().toStdString();
    const std::string name = importer_->savedName()->toStdString();
    for (const pelnor::KbFile& file : engine_->knowledge().kbFiles()) {
        if (file.project == project && file.name == name) {
            return file;
        }
    }
    return std::nullopt;
}

QString ImportSheet::viewingProject() const {
    return viewing_ ? QString::fromStdString(viewing_->project) : QString();
}

QString ImportSheet::viewingName() const {
    return viewing_ ? QString::fromStdString(viewing_->name) : QString();
}

// Takes the time from the engine's clock service once there is an engine, so that startedAt_ and
// the progress page's current time come from one source. The cast is there because QDateTime
// accepts a system time point in milliseconds.
QDateTime ImportSheet::now() const {
    if (!engine_) {
        return QDateTime::currentDateTime();
    }
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(engine_->services().clock->wall()));
}

void ImportSheet::start() {
    if (!canStart()) {
        return;
    }
    // The options must be in the pipeline before it starts. The start time is also set first, so a
    // progress update raised during the start already counts from this run.
    importer_->setConfig(config_);
    startedAt_ = now();
    importer_->start();
}

void ImportSheet::close() {
    if (importer_) {
        importer_->setPresented(false);
    }
    // Emitted last because a handler may dispose of the sheet; no member is used after it.
    emit closed();
}

void ImportSheet::cancelRun() {
    if (importer_) {
        importer_->cancel();
    }
}

void ImportSheet::retry() {
    if (importer_) {
        importer_->retry();
    }
}

void ImportSheet::viewRecord() {
    // The record is looked up again at this moment, so nothing happens if it has gone since the
    // button appeared. viewing_ holds its own copy, which later changes to the file list do not
    // alter.
    if (auto record = savedRecord()) {
        viewing_ = std::move(record);
        emit viewingChanged();
    }
}

void ImportSheet::clearViewing() {
    // Clearing twice is harmless: viewingChanged goes out only when a record was actually being
    // shown.
    if (viewing_) {
        viewing_.reset();
        emit viewingChanged();
    }
}

} // namespace corvela
