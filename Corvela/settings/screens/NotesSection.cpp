#include "settings/screens/NotesSection.h"

#include "languages/L10n.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "settings/screens/SpeakerSection.h"

#include <QDir>

namespace corvela {

namespace {
const QString kLowPower = QStringLiteral("lowPower");
const QString kAutoAnswer = QStringLiteral("qaAutoAnswer");
const QString kFallback = QStringLiteral("qaGeneralFallback");
const QString kAgent = QStringLiteral("qaAgent");
const QString kEmbedding = QStringLiteral("embeddingModel");
const QString kSyncFolder = QStringLiteral("syncFolder");
} // namespace

NotesSection::NotesSection(QObject* parent) : SettingsSection(parent) {}

NotesSection::~NotesSection() = default;

bool NotesSection::flag(const char* key, bool fallback) const {
    return settings() && settings()->boolean(QString::fromLatin1(key), fallback);
}

void NotesSection::store(const char* key, bool on) {
    settings()->setValue(QString::fromLatin1(key), on);
}

bool NotesSection::aiAvailable() const {
    return engine() && engine()->aiAvailable();
}

QString NotesSection::aiNotReadyText() const {
    return engine() ? L10n::text(QStringLiteral("AI 未就绪 / AI not ready: ") +
                                 engine()->aiUnavailableReason())
                    : QString();
}

bool NotesSection::apiAvailable() const {
    return engine() && engine()->apiAvailable();
}

bool NotesSection::lowPower() const {
    return flag("lowPower", false);
}

void NotesSection::setLowPower(bool on) {
    if (settings() && on != lowPower()) {
        store("lowPower", on);
    }
}

bool NotesSection::notesEnabled() const {
    return flag("notesEnabled");
}

void NotesSection::setNotesEnabled(bool on) {
    // Read at every final line.
    if (settings() && on != notesEnabled()) {
        store("notesEnabled", on);
    }
}

bool NotesSection::qaEnabled() const {
    return flag("qaEnabled");
}

void NotesSection::setQaEnabled(bool on) {
    if (settings() && on != qaEnabled()) {
        store("qaEnabled", on);
    }
}

bool NotesSection::qaAutoAnswer() const {
    return flag("qaAutoAnswer");
}

void NotesSection::setQaAutoAnswer(bool on) {
    if (settings() && on != qaAutoAnswer()) {
        store("qaAutoAnswer", on);
    }
}

bool NotesSection::qaGeneralFallback() const {
    return flag("qaGeneralFallback");
}

void NotesSection::setQaGeneralFallback(bool on) {
    if (settings() && on != qaGeneralFallback()) {
        store("qaGeneralFallback", on);
    }
}

bool NotesSection::qaAgent() const {
    return flag("qaAgent");
}

void NotesSection::setQaAgent(bool on) {
    if (settings() && on != qaAgent()) {
        store("qaAgent", on);
    }
}

QString NotesSection::agentExplanation() const {
    if (!apiAvailable()) {
        return L10n::text(QStringLiteral(
            "需要在上面选一个 API "
            "服务商并通过测试；设备上的模型跑不了，这时问答只按关键词找最相近的几段"
            "。 / Needs an API provider above that passed its test; the on-device model cannot run "
            "it, and answers then come from the closest passages by keyword."));
    }
    return L10n::text(QStringLiteral(
               "会议中自动发现的问题先按关键词快速作答；你自己提的问题，和你点「回答」的问题，用深"
               "度问"
               "答。 / Questions picked up during a meeting get a quick keyword answer first. "
               "Questions you ask yourself, and any question you tap Answer on, get a deep "
               "answer.")) +
           u' ' +
           L10n::text(QStringLiteral(
               "每个问题可能调用几次模型，比普通问答慢几秒、多用一些额度；换来的是换个说法、换种语"
               "言问"
               "也能找到。 / A question may take a few model calls: some seconds slower and more "
               "usage, in exchange for answers that survive rewording and another language."));
}

QString NotesSection::searchState() const {
    if (!models_) {
        return QStringLiteral("missing");
    }
    if (models_->progress() && models_->downloading() == QStringLiteral("search")) {
        return QStringLiteral("downloading");
    }
    return models_->searchInstalled() ? QStringLiteral("installed") : QStringLiteral("missing");
}

double NotesSection::progress() const {
    return models_ ? models_->progress().value_or(0.0) : 0.0;
}

QString NotesSection::percentText() const {
    return SpeakerSection::percentOf(progress());
}

bool NotesSection::canDownload() const {
    return models_ && !models_->downloading();
}

QString NotesSection::searchText() const {
    if (searchState() == QStringLiteral("installed")) {
        return L10n::text(
            QStringLiteral("按意思搜索的模型已下载 / Search-by-meaning model installed"));
    }
    return L10n::pair(QStringLiteral("按意思搜索的模型未下载（约 %@ MB，一次性）"),
                      QStringLiteral("Search-by-meaning model not downloaded (~%@ MB, once)"),
                      {QStringLiteral("440")});
}

bool NotesSection::vectorsWaiting() const {
    if (!engine()) {
        return false;
    }
    const auto& shown = engine()->embedding().vectorProgress();
    return shown && shown->total >= 1 && shown->done < shown->total;
}

double NotesSection::vectorFraction() const {
    if (!vectorsWaiting()) {
        return 0;
    }
    const auto& shown = *engine()->embedding().vectorProgress();
    return static_cast<double>(shown.done) / static_cast<double>(shown.total);
}

QString NotesSection::vectorText() const {
    if (!vectorsWaiting()) {
        return {};
    }
    const auto& shown = *engine()->embedding().vectorProgress();
    const QStringList numbers{QString::number(shown.done), QString::number(shown.total)};
    const bool one = shown.total == 1;
    if (shown.computing) {
        return L10n::pair(QStringLiteral("正在计算向量：%@/%@ 段"),
                          one ? QStringLiteral("Computing vectors: %@ of %@ passage")
                              : QStringLiteral("Computing vectors: %@ of %@ passages"),
                          numbers);
    }
    return L10n::pair(QStringLiteral("向量：%@/%@ 段，其余等待计算"),
                      one ? QStringLiteral("Vectors: %@ of %@ passage, the rest waiting")
                          : QStringLiteral("Vectors: %@ of %@ passages, the rest waiting"),
                      numbers);
}

QString NotesSection::embeddingModel() const {
    return settings() ? settings()->string(kEmbedding, QStringLiteral("text-embedding-3-small"))
                      : QString();
}

void NotesSection::setEmbeddingModel(const QString& model) {
    if (settings() && model != embeddingModel()) {
        settings()->setValue(kEmbedding, model);
    }
}

void NotesSection::submitEmbeddingModel() {
    if (engine()) {
        engine()->applyAiSettings();
    }
}

bool NotesSection::syncEnabled() const {
    return flag("icloudSync");
}

void NotesSection::setSyncEnabled(bool on) {
    // Read at the next start, by the knowledge base and the settings sync.
    if (settings() && on != syncEnabled()) {
        store("icloudSync", on);
    }
}

QString NotesSection::syncFolder() const {
    return settings() ? QDir::toNativeSeparators(settings()->string(kSyncFolder)) : QString();
}

void NotesSection::chooseSyncFolder(const QUrl& folder) {
    if (settings() && folder.isLocalFile()) {
        settings()->setValue(kSyncFolder, QDir::cleanPath(folder.toLocalFile()));
    }
}

QString NotesSection::storedInText() const {
    if (engine() && engine()->knowledge().kbInSyncFolder()) {
        // Where the open knowledge base lives now, whatever the switch says until the next start.
        return QDir::toNativeSeparators(engine()->knowledge().kbRoot());
    }
    return L10n::text(QStringLiteral("本机 / This device"));
}

QString NotesSection::title() const {
    return L10n::text(QStringLiteral("笔记与问题 / Notes & questions"));
}

QString NotesSection::lowPowerLabel() const {
    return L10n::text(
        QStringLiteral("省电模式：减少设备端模型调用（笔记每 5 分钟整理一次，问答每分钟检查一次） "
                       "/ Low power: fewer "
                       "on-device model runs (notes every 5 min, Q&A checks every minute)"));
}

QString NotesSection::notesLabel() const {
    return L10n::text(QStringLiteral("生成会议笔记 / Meeting notes"));
}

QString NotesSection::qaLabel() const {
    return L10n::text(QStringLiteral("提取问题 / Extract questions"));
}

QString NotesSection::autoAnswerLabel() const {
    return L10n::text(QStringLiteral("自动用知识库回答 / Auto-answer from knowledge base"));
}

QString NotesSection::fallbackLabel() const {
    return L10n::text(QStringLiteral(
        "知识库没有时用常识回答（标注「非知识库」）/ General answer when the KB has nothing "
        "(marked)"));
}

QString NotesSection::agentLabel() const {
    return L10n::text(QStringLiteral(
        "深度问答：AI 自己搜索、阅读项目里的记录和转写再回答 / Deep answers: the AI searches and "
        "reads the project's records and transcripts itself"));
}

QString NotesSection::downloadTitle() const {
    return L10n::text(QStringLiteral("下载 / Download"));
}

QString NotesSection::removeTitle() const {
    return L10n::text(QStringLiteral("删除 / Remove"));
}

QString NotesSection::embeddingPlaceholder() const {
    return L10n::text(QStringLiteral(
        "服务商的向量模型（没有本机模型时用） / Provider's embedding model (used without the "
        "on-device one)"));
}

QString NotesSection::syncLabel() const {
    return L10n::text(QStringLiteral(
        "通过同步文件夹同步记录与 API Key（各台电脑共用记录和各服务商的 "
        "Key、端点、模型；开关类设置各"
        "机器独立） / Sync records and API keys through the sync folder (records and each "
        "provider's key, endpoint and model shared by your computers; switches stay per "
        "computer)"));
}

QString NotesSection::syncFolderLabel() const {
    return L10n::text(QStringLiteral("同步文件夹 / Sync folder"));
}

QString NotesSection::chooseFolderTitle() const {
    return L10n::text(QStringLiteral("选择… / Choose…"));
}

QString NotesSection::storedInLabel() const {
    return L10n::text(QStringLiteral("存放位置 / Stored in"));
}

QString NotesSection::retrievalExplanation() const {
    return L10n::text(QStringLiteral(
        "检索 = 关键词 + 按意思。按意思这一半靠上面的模型在本机算向量，不经过任何 AI "
        "服务；换个说法或用另一种语言提问时靠它找到。开启同步后记录放在同步文件夹里，算好的向量也放"
        "在"
        "那里，你的其他电脑直接取用、不用重算。切换开关下次启动生效。 / Retrieval = keywords + "
        "meaning. The meaning half uses vectors the model above computes on this computer, with no "
        "AI service involved; it is what finds a question worded differently or asked in another "
        "language. With sync on, records live in the sync folder and so do the computed vectors. "
        "Your other computers take them from there and need not compute them again. Toggling takes "
        "effect at next launch."));
}

void NotesSection::downloadSearchModel() {
    if (!canDownload()) {
        return;
    }
    download_ = MainTask::start([&](auto) { return runDownload(models_, engine()); });
}

QCoro::Task<> NotesSection::runDownload(QPointer<ModelStore> models, QPointer<Engine> controller) {
    co_await models->downloadSearchModel();
    if (controller) {
        rewireSearch(*controller);
    }
}

void NotesSection::cancelSearchDownload() {
    if (models_) {
        models_->cancelDownload();
    }
}

void NotesSection::removeSearchModel() {
    if (!models_) {
        return;
    }
    models_->removeSearchModel();
    rewireSearch(*engine());
}

void NotesSection::rewireSearch(Engine& engine) {
    engine.embedding().configureVectorSharing();
    if (ModelStore::searchModelPresent(engine.services().searchModelPath)) {
        engine.scheduleEmbedding();
    } else {
        engine.unloadSearchModel();
        engine.knowledge().refreshKnowledgeBase();
    }
}

void NotesSection::attached() {
    models_ = engine()->services().modelStore.get();
    if (models_) {
        for (auto signal : {&ModelStore::progressChanged, &ModelStore::downloadingChanged,
                            &ModelStore::searchInstalledChanged}) {
            connect(models_, signal, this, &NotesSection::stateChanged);
        }
    }
    connect(engine(), &Engine::aiChanged, this, &NotesSection::stateChanged);
    connect(&engine()->embedding(), &EmbeddingControl::vectorProgressChanged, this,
            &NotesSection::stateChanged);
    connect(&engine()->knowledge(), &KnowledgeControl::kbInSyncFolderChanged, this,
            &NotesSection::stateChanged);
    // Read before the engine was given: every value reads anew.
    emit stateChanged();
}

void NotesSection::settingChanged(const QString& key) {
    emit stateChanged();
    // The running controller follows these at once; the others are read where they are used.
    if (key == kLowPower) {
        engine()->notes().applyLowPowerPace();
    } else if (key == kAutoAnswer || key == kFallback) {
        engine()->notes().applyQuestionSettings();
    } else if (key == kAgent) {
        engine()->ai().applyAnsweringAgent();
    }
}

void NotesSection::retranslate() {
    emit stateChanged();
}

} // namespace corvela
