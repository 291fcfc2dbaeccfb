/*
 * Builds a list of what a session still needs, publishes it through changed(), and carries out the
 * fixes the list offers. A check records the inputs, asks the platform's services one after
 * another, then replaces items_ and derives canStart_ from them. A fix needs the inputs of an
 * earlier check; it is marked in working_ while it runs, and most fixes end with a further check.
 * The coroutines are static and hold a QPointer, since the object can be destroyed while they
 * wait: they test the pointer after a wait before using the object again. Service pointers needed
 * across a wait are copied into locals first.
 */
#include "session/readiness/Readiness.h"

#include "async/AfterFirstWindow.h"
#include "async/CoreAwait.h"
#include "languages/LanguageCatalog.h"
#include "languages/OnDeviceProvider.h"
#include "platform/classicspeech/ClassicSpeechEngine.h"
#include "platform/ondevice/OnDeviceModel.h"
#include "platform/sound/SoundServer.h"
#include "platform/speechanalyzer/SpeechAnalyzerPlatform.h"
#include "platform/translation/OnDeviceTranslation.h"
#include "recognition/ModelStore.h"
#include "recognition/WhisperRecognizer.h"
#include "runtime/Runtime.h"

#include <QHashFunctions>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <tuple>

namespace corvela {
namespace {

using State = Readiness::State;
using Fix = Readiness::Fix;
using Item = Readiness::Item;

// Pass fix and fixTitle together or leave both out, because Item promises a title exactly when
// there is a fix. stopsStart defaults to false, so an item holds the session back only where its
// call says so.
Item item(const char* id, State state, Wording text, std::optional<Fix> fix = std::nullopt,
          std::optional<QString> fixTitle = std::nullopt, bool stopsStart = false) {
    return {.id = QString::fromLatin1(id),
            .state = state,
            .text = std::move(text),
            .fix = fix,
            .fixTitle = std::move(fixTitle),
            .stopsStart = stopsStart};
}

// An item whose text is a bilingual literal.
Item item(const char* id, State state, QString text, std::optional<Fix> fix = std::nullopt,
          std::optional<QString> fixTitle = std::nullopt, bool stopsStart = false) {
    // The Wording argument selects the overload above; passing the QString on would make this
    // function call itself.
    return item(id, state, Wording::of(std::move(text)), fix, std::move(fixTitle), stopsStart);
}

QString downloadTitle() {
    return QStringLiteral("下载 / Download");
}

// The language code of an identifier ("en-US" -> "en"); none for none, which differs from
// every code.
std::optional<QString> languageCode(const QString& identifier) {
    // The caller compares two results: "en-US" and "en-GB" both give "en" and count as the same
    // language. Two identifiers without a code also compare equal, since two empty optionals are
    // equal.
    QString code = LanguageCatalog::language(identifier);
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return code;
}

// Blocks until the server has answered, so it is called from a worker thread. Monitor sources and
// sources without channels do not count: a lone monitor with 2 channels gives false, and adding a
// non-monitor source with 1 channel gives true. A failed listing gives false as well.
bool hasInput(SoundServer& sound) {
    const auto sources = sound.sources();
    return sources && std::ranges::any_of(*sources, [](const SoundServer::Source& source) {
               return !source.isMonitor && source.channels > 0;
           });
}

} // namespace

// QSet<Fix> needs this overload and finds it by argument-dependent lookup, so it has to stay in
// the namespace of Readiness. The leading :: is required, because inside corvela this overload
// hides Qt's own qHash for int.
size_t qHash(Readiness::Fix fix, size_t seed) {
    return ::qHash(static_cast<int>(fix), seed);
}

Readiness::Readiness(Platform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
    // A view of the checklist redraws when a download moves on.
    if (platform_.models) {
        // The braced list has to deduce a single element type, so these signals must share one
        // signature; a signal with other parameters needs a connect call of its own.
        for (const auto signal :
             {&ModelStore::progressChanged, &ModelStore::downloadingChanged,
              &ModelStore::lastErrorChanged, &ModelStore::installedSizesChanged,
              &ModelStore::basicInstalledChanged, &ModelStore::speakerInstalledChanged,
              &ModelStore::speakerUpgradeAvailableChanged}) {
            // Signal to signal: listeners are told to read again, but items_ is not rebuilt.
            // States and texts stay those of the last check until refresh() runs.
            connect(platform_.models.get(), signal, this, &Readiness::changed);
        }
    }
}

// The test for an empty list matters because all_of is true for no elements; without it,
// everything would count as ready before the first check.
bool Readiness::allOk() const {
    return !items_.empty() &&
           std::ranges::all_of(items_, [](const Item& each) { return each.state == State::ok; });
}

// Emits only if a pair was set, so repeated calls cause no redraw. An item already listed as
// working keeps that state until the next check.
void Readiness::clearTranslationDownload() {
    if (translationDownload_) {
        translationDownload_.reset();
        emit changed();
    }
}

// The coroutine is given a QPointer instead of running as a member, so its frame holds no bare
// this that could dangle after a wait. A QCoro::Task starts at once, so the part up to the first
// real wait has run when this returns.
QCoro::Task<> Readiness::refresh(Inputs inputs) {
    return runRefresh(QPointer(this), std::move(inputs));
}

// Both parameters are taken by value and so live in the coroutine's frame; references could
// outlive what they point to during the waits. If the object goes away meanwhile, the result is
// dropped and nothing is emitted.
QCoro::Task<> Readiness::runRefresh(QPointer<Readiness> self, Inputs inputs) {
    // Copied, not moved, as the same inputs are handed on to build() below. Recording them before
    // any wait lets apply() work while this check is still running.
    self->inputs_ = inputs;
    // This path ends before the gate and the platform checks and never waits, so the list is in
    // place when refresh() returns to its caller.
    if (self->platform_.demo) {
        // The demo shows a fixed list, all ready, whatever this machine has.
        self->items_ = {item("mic", State::ok, QStringLiteral("麦克风 / Microphone")),
                        item("speech", State::ok, QStringLiteral("语音识别 / Speech recognition")),
                        item("ai", State::ok, QStringLiteral("本机模型 / On-device model"))};
        self->canStart_ = true;
        emit self->changed();
        co_return;
    }
    self->checking_ = true;
    emit self->changed();
    // The checks load the sound server's library and reach the model hub: not before the
    // first window is on screen, which shows the list checking meanwhile.
    if (const std::shared_ptr<AfterFirstWindow> gate = self->platform_.afterFirstWindow;
        gate && !gate->isOpen()) {
        co_await qCoro(gate.get(), &AfterFirstWindow::opened);
        if (!self) {
            co_return;
        }
    }
    std::vector<Item> built = co_await build(self, std::move(inputs));
    if (!self) {
        co_return;
    }
    self->items_ = std::move(built);
    // Working counts as not ok here, so a required model that is still downloading holds the start
    // back. A missing item without stopsStart, such as the optional precise model, does not.
    self->canStart_ = std::ranges::none_of(
        self->items_, [](const Item& each) { return each.stopsStart && each.state != State::ok; });
    self->checking_ = false;
    emit self->changed();
}

// Appends the items in the order in which they are listed: microphone, recognition, translation,
// language model, speaker. When the object disappears during a wait, the partial list is returned
// only to end the coroutine; runRefresh() tests the pointer itself and discards it.
QCoro::Task<std::vector<Item>> Readiness::build(QPointer<Readiness> self, Inputs inputs) {
    std::vector<Item> items;
    if (inputs.microphoneNeeded) {
        if (auto microphone = co_await microphoneItem(self->platform_.sound)) {
            items.push_back(std::move(*microphone));
        }
        if (!self) {
            co_return items;
        }
    }
    // These two engines run on a model of the model store, which can be queried without waiting,
    // so no pointer test is needed after this branch. The other branch asks the speech analyzer
    // and may add the offer of the precise model.
    if (inputs.engine == RecognizerEngine::classic || inputs.engine == RecognizerEngine::precise) {
        self->recognizerItems(inputs, items);
    } else {
        // An empty language means automatic, and the check is then made for the user's locale, for
        // example "de-CH". The choice is made before the wait, while the object is known to exist.
        Item speech = co_await speechItem(
            self, inputs.language.isEmpty() ? self->platform_.localeCode : inputs.language);
        if (!self) {
            co_return items;
        }
        items.push_back(std::move(speech));
        self->preciseOffer(inputs, items);
    }
    if (auto translation = co_await translationItem(self, inputs)) {
        items.push_back(std::move(*translation));
    }
    // The push above touches only the local list, but the two calls below are member functions and
    // need the object.
    if (!self) {
        co_return items;
    }
    if (inputs.aiWanted) {
        items.push_back(self->aiItem(inputs));
    }
    if (inputs.speakerId) {
        items.push_back(self->speakerItem());
    }
    co_return items;
}

// No permission guards the sound server's inputs: there is one to capture, or none.
QCoro::Task<std::optional<Item>> Readiness::microphoneItem(std::shared_ptr<SoundServer> sound) {
    bool input = false;
    if (sound) {
        // The server answers over its socket: off the main thread.
        const auto found =
            co_await awaitCore(pelnor::spawn_blocking([sound] { return hasInput(*sound); }));
        // The first operand says whether the background call succeeded, the second is its answer.
        input = found && *found;
    }
    if (input) {
        co_return item("mic", State::ok, QStringLiteral("麦克风 / Microphone"));
    }
    co_return item("mic", State::blocked,
                   QStringLiteral("没有可用的麦克风：请接上麦克风，并确认声音服务器在运行 / No "
                                  "microphone: plug one in and check that the sound server is "
                                  "running"),
                   std::nullopt, std::nullopt, true);
}

// Adds exactly one item for either engine. Installed is tested before downloading, so a model that
// is present reads as ok whatever the store is fetching. Both the working and the missing item
// stop the start, since these engines cannot run without their model; the working one carries no
// fix, so no second download is offered.
void Readiness::recognizerItems(const Inputs& inputs, std::vector<Item>& items) {
    const std::optional<QString> downloading =
        platform_.models ? platform_.models->downloading() : std::nullopt;
    const QString& size = inputs.qwenModelSize;
    if (inputs.engine == RecognizerEngine::classic) {
        if (ModelStore::basicModelPresent()) {
            items.push_back(
                item("local", State::ok, QStringLiteral("基础识别模型 / Basic recognition model")));
        } else if (downloading == u"basic") {
            items.push_back(
                item("local", State::working,
                     QStringLiteral("正在下载基础识别模型… / Downloading the basic model…"),
                     std::nullopt, std::nullopt, true));
        } else {
            items.push_back(
                item("local", State::missing,
                     QStringLiteral("基础识别模型未下载 / Basic recognition model not downloaded"),
                     Fix::downloadBasic, downloadTitle(), true));
        }
        return;
    }
    if (inputs.engine == RecognizerEngine::precise) {
        if (ModelStore::isInstalled(size)) {
            items.push_back(
                item("local", State::ok,
                     Wording::pair(QStringLiteral("精细识别模型 %@"),
                                   QStringLiteral("Precise recognition model %@"), {size})));
        } else if (downloading == size) {
            // Without a store, or with no download running, downloading is empty, and an empty
            // optional equals no string, not even an empty size.
            items.push_back(
                item("local", State::working,
                     Wording::pair(QStringLiteral("正在下载精细识别模型 %@…"),
                                   QStringLiteral("Downloading the precise model %@…"), {size}),
                     std::nullopt, std::nullopt, true));
        } else {
            items.push_back(item("local", State::missing,
                                 Wording::pair(QStringLiteral("精细识别模型 %@ 未下载"),
                                               QStringLiteral("Precise recognition model %@ not "
                                                              "downloaded"),
                                               {size}),
                                 Fix::downloadLocalModel, downloadTitle(), true));
        }
    }
}

// Adds nothing when the precise model is not allowed or is already installed. Neither item stops
// the start, because the speech item beside it decides whether captions can run.
void Readiness::preciseOffer(const Inputs& inputs, std::vector<Item>& items) {
    const std::optional<QString> downloading =
        platform_.models ? platform_.models->downloading() : std::nullopt;
    const QString& size = inputs.qwenModelSize;
    if (platform_.preciseAllowed && !ModelStore::isInstalled(size)) {
        const QString mb = QString::number(ModelStore::preciseModel(size).approxMB);
        if (downloading == size) {
            // arg() replaces every %1 at once, so a single call fills both languages: an approxMB
            // of 600 appears as 600 in the Chinese and in the English half.
            items.push_back(item("precise", State::working,
                                 QStringLiteral("正在下载精细识别模型（约 %1 MB）… / Downloading "
                                                "the precise recognition model (~%1 MB)…")
                                     .arg(mb)));
        } else {
            items.push_back(item(
                "precise", State::missing,
                QStringLiteral("可选：精细识别模型，离线、更准（约 %1 MB，一次性），下载后自动切换 "
                               "/ Optional: the precise recognition model, offline and "
                               "more accurate (~%1 MB, once), switched on after the download")
                    .arg(mb),
                Fix::downloadPreciseAndSwitch, QStringLiteral("下载并启用 / Download & use")));
        }
    }
}

// The speech analyzer's model for the language is on the machine, can be fetched, or the
// classic recognizer takes the language over. A model that is missing and cannot be fetched
// now (no network, say) is named with its size and what to do: the session would otherwise
// wait for a download that fails.
QCoro::Task<Item> Readiness::speechItem(QPointer<Readiness> self, QString locale) {
    // All that is needed from the object is copied before the first wait. The classic recognizer
    // is created up front because it decides further down whether a failed download stops the
    // start.
    const Wording language = Wording::language(locale);
    const std::shared_ptr<SpeechAnalyzerPlatform> speech = self->platform_.speech;
    const std::shared_ptr<ClassicSpeechEngine> classicEngine = self->platform_.classic;
    const auto classic = classicEngine ? classicEngine->makeRecognizer(locale) : nullptr;
    if (speech) {
        const auto transcriber =
            speech->makeTranscriber(locale, {.volatileResults = true, .audioTimeRange = true});
        // Kept even if the model turns out to be installed. runApply() requests its download with
        // this object, so each check replaces it with one for the language just checked.
        self->speechTranscriber_ = transcriber;
        if (WhisperRecognizer::isInstalled(*speech, locale)) {
            co_return item("speech", State::ok,
                           Wording::pair(QStringLiteral("%@ 识别模型"),
                                         QStringLiteral("%@ speech model"), {language}));
        }
        if (WhisperRecognizer::isSupported(*speech, locale)) {
            const auto request = co_await awaitCore(speech->assetInstallationRequest(transcriber));
            std::optional<QString> unreachable;
            int mb = 0;
            // The outer test is for a failed call, the inner one for an answer without a request.
            // In both cases mb stays 0 and unreachable stays empty, so the item below reads as not
            // downloaded and does not stop the start.
            if (request && *request) {
                mb = (*request)->approxMB();
                const auto reached = co_await awaitCore((*request)->reachable());
                if (!reached) {
                    unreachable = reached.error();
                }
            }
            if (!self) {
                // This empty item is never shown: build() finds the pointer null as well and
                // returns before adding it.
                co_return Item{};
            }
            // runApply() puts the fix into working_ before it checks, which is how the item shows
            // a download that is about to begin.
            const State state =
                self->working_.contains(Fix::downloadSpeech) ? State::working : State::missing;
            if (!unreachable) {
                co_return item(
                    "speech", state,
                    Wording::pair(QStringLiteral("%@ 识别模型未下载（开始时会自动下载）"),
                                  QStringLiteral("%@ speech model not downloaded "
                                                 "(fetched at start)"),
                                  {language}),
                    Fix::downloadSpeech, QStringLiteral("现在下载 / Download now"));
            }
            // The language, the size when it is known, and the network's own reason.
            std::vector<Wording> values{language};
            // The values must follow the order of the %@ marks in the texts below. With 600 MB
            // there are three values for three marks; with mb at 0 there are two, and the text
            // without a size has to be used.
            if (mb > 0) {
                values.push_back(Wording::value(QString::number(mb)));
            }
            values.push_back(Wording::value(*unreachable));
            // Marked for attention, not merely missing: the download would fail.
            const State unfetchable = state == State::working ? state : State::blocked;
            // With a classic recognizer captions can still run, so this item leaves stopsStart
            // false although it is blocked. Without one, the item after it sets stopsStart.
            if (classic) {
                co_return item(
                    "speech", unfetchable,
                    mb > 0
                        ? Wording::pair(
                              QStringLiteral("%@ 识别模型（约 %@ MB）无法下载：%@"
                                             "。先用 PocketSphinx 经典识别；请联网后重试"),
                              QStringLiteral("The %@ speech model (~%@ MB) cannot "
                                             "be downloaded: %@. Captions use "
                                             "PocketSphinx (classic) until it is "
                                             "there; connect to the network and retry"),
                              values)
                        : Wording::pair(QStringLiteral("%@ 识别模型无法下载：%@。先用 "
                                                       "PocketSphinx 经典识别；请联网后重试"),
                                        QStringLiteral("The %@ speech model cannot be "
                                                       "downloaded: %@. Captions use "
                                                       "PocketSphinx (classic) until it is "
                                                       "there; connect to the network and retry"),
                                        values),
                    Fix::downloadSpeech, QStringLiteral("重试 / Retry"));
            }
            co_return item(
                "speech", unfetchable,
                mb > 0 ? Wording::pair(QStringLiteral("%@ 识别模型（约 %@ MB）无法下载：%@，"
                                                      "字幕无法开始；请联网后重试"),
                                       QStringLiteral("The %@ speech model (~%@ MB) cannot be "
                                                      "downloaded: %@; captions cannot start. "
                                                      "Connect to the network and retry"),
                                       values)
                       : Wording::pair(QStringLiteral("%@ 识别模型无法下载：%@，字幕无法开始；"
                                                      "请联网后重试"),
                                       QStringLiteral("The %@ speech model cannot be "
                                                      "downloaded: %@; captions cannot start. "
                                                      "Connect to the network and retry"),
                                       values),
                Fix::downloadSpeech, QStringLiteral("重试 / Retry"), true);
        }
    }
    // Reached when there is no speech analyzer or it does not support the language. The state is
    // ok with or without a network need; only the wording differs.
    if (classic) {
        // PocketSphinx recognizes on this machine; an engine that needs a server says so.
        co_return classic->supportsOnDeviceRecognition()
            ? item("speech", State::ok,
                   Wording::pair(QStringLiteral("%@ 识别：PocketSphinx 语音识别（经典版，离线）"),
                                 QStringLiteral("%@ recognition: PocketSphinx speech (classic, "
                                                "on-device)"),
                                 {language}))
            : item("speech", State::ok,
                   Wording::pair(QStringLiteral("%@ 识别：PocketSphinx 语音识别（经典版，联网）"),
                                 QStringLiteral("%@ recognition: PocketSphinx speech (classic, "
                                                "online)"),
                                 {language}));
    }
    co_return item("speech", State::blocked,
                   Wording::pair(QStringLiteral("此设备不支持 %@ 的识别，请换一种识别语言"),
                                 QStringLiteral("Recognition of %@ is not supported here; pick "
                                                "another language"),
                                 {language}),
                   std::nullopt, std::nullopt, true);
}

QCoro::Task<std::optional<Item>> Readiness::translationItem(QPointer<Readiness> self,
                                                            Inputs inputs) {
    const std::shared_ptr<OnDeviceTranslation> translation = self->platform_.translation;
    // No item is needed when translation is off, another backend does it, both sides share a
    // language code ("en-US" to "en-GB"), or the language is automatic. Unlike the speech item,
    // this one does not fall back on the user's locale.
    if (!inputs.translateEnabled || inputs.translationBackend != TranslationBackend::onDevice ||
        inputs.language.isEmpty() ||
        languageCode(inputs.language) == languageCode(inputs.targetLanguage) || !translation) {
        co_return std::nullopt;
    }
    const auto availability =
        co_await translation->availability(inputs.language, inputs.targetLanguage);
    // The finished pair is itself a Wording and fills a single %@ in the texts below, so the
    // language names are worded along with the sentence around them.
    const Wording pair = Wording::pair(
        QStringLiteral("%@ → %@"), QStringLiteral("%@ → %@"),
        {Wording::language(inputs.language), Wording::language(inputs.targetLanguage)});
    switch (availability) {
    case OnDeviceTranslation::Availability::Installed:
        co_return item("translation", State::ok,
                       Wording::pair(QStringLiteral("%@ 翻译包"),
                                     QStringLiteral("%@ translation pack"), {pair}));
    case OnDeviceTranslation::Availability::Supported:
        // The object may have gone during the query, so self is tested before the member is read;
        // the rest uses only locals. A recorded pair means a fetch was asked for, which shows as
        // working. A missing pack does not stop the start.
        co_return item("translation",
                       self && self->translationDownload_ ? State::working : State::missing,
                       Wording::pair(QStringLiteral("%@ 翻译包未下载"),
                                     QStringLiteral("%@ translation pack not downloaded"), {pair}),
                       Fix::downloadTranslation, downloadTitle());
    case OnDeviceTranslation::Availability::Unsupported:
        co_return item("translation", State::blocked,
                       Wording::pair(QStringLiteral("本机翻译不支持 %@，请在设置里改用 AI 翻译"),
                                     QStringLiteral("On-device translation does not support %@; "
                                                    "switch to AI translation in Settings"),
                                     {pair}));
    }
    co_return std::nullopt;
}

// Tells the on-device model from a connected service by the provider. Neither case stops the
// start, as captions do not depend on a language model.
Item Readiness::aiItem(const Inputs& inputs) const {
    if (isOnDeviceProvider(inputs.apiProvider)) {
        // The on-device chat model has no switch and loads when first asked: it is there or
        // it is not.
        if (platform_.onDeviceModel &&
            platform_.onDeviceModel->state() == OnDeviceModel::State::Available) {
            return item("ai", State::ok, QStringLiteral("本机模型 / On-device model"));
        }
        return item("ai", State::missing,
                    Wording::pair(QStringLiteral("没有可用的本机模型（GGUF 聊天模型请放在 %@）。"
                                                 "连接你自己的 AI 服务（API Key）后，笔记、问答和 "
                                                 "AI 翻译即可使用"),
                                  QStringLiteral("No on-device model (put a GGUF chat model at "
                                                 "%@). Connect your own AI service (API key) for "
                                                 "notes, Q&A and AI translation"),
                                  {platform_.onDeviceModelPath}),
                    Fix::setupAI, QStringLiteral("连接 AI 服务… / Connect…"));
    }
    if (inputs.aiAvailable) {
        return item(
            "ai", State::ok,
            Wording::pair(QStringLiteral("AI：%@"), QStringLiteral("AI: %@"), {inputs.aiStatus}));
    }
    // The status is joined with + and not put in by arg(), so a %1 inside it is not taken for a
    // marker. It stands in both halves, as it comes as one string for both languages.
    return item("ai", State::missing,
                QStringLiteral("AI 服务未就绪：") + inputs.aiStatus +
                    QStringLiteral(" / AI service not ready: ") + inputs.aiStatus,
                Fix::setupAI, QStringLiteral("检查… / Check…"));
}

// Downloading is tested before installed, the reverse of the recognition items: the larger model
// can be fetched while the standard one is present, and that download should show. No result here
// stops the start.
Item Readiness::speakerItem() const {
    const bool precise = platform_.preciseAllowed;
    if (platform_.models && platform_.models->downloading() == u"speaker") {
        return item("speaker", State::working,
                    QStringLiteral("正在下载说话人模型… / Downloading the speaker model…"));
    }
    const bool standard = ModelStore::speakerModelInstalled();
    const bool nemotron = ModelStore::nemotronInstalled();
    // Ok and yet with a fix: the standard model works, and the download is only an upgrade.
    // allOk() looks at the state alone and stays true.
    if (precise && standard && !nemotron) {
        return item("speaker", State::ok,
                    QStringLiteral("说话人模型最多分 4 人；新模型最多分 8 人（约 190 MB） / The "
                                   "speaker model tells 4 people apart; the new one tells 8 "
                                   "apart (~190 MB)"),
                    Fix::downloadSpeaker, downloadTitle());
    }
    // The model of the nemotron check counts only where precise models are allowed. If it is the
    // only one installed and they are not allowed, the result is missing, with 106 MB as the size.
    if (standard || ModelStore::efficientSpeakerModelInstalled() || (precise && nemotron)) {
        return item("speaker", State::ok, QStringLiteral("说话人模型 / Speaker model"));
    }
    const QString mb = precise ? QStringLiteral("190") : QStringLiteral("106");
    return item(
        "speaker", State::missing,
        QStringLiteral("说话人模型未下载（约 %1 MB，一次性） / Speaker model not downloaded "
                       "(~%1 MB, once)")
            .arg(mb),
        Fix::downloadSpeaker, downloadTitle());
}

// Queued, not called directly: runApply() calls this just before it starts the download, and an
// immediate check would still find nothing downloading. The queued call runs once control is back
// in the event loop. The inputs are copied into the lambda, as the caller's may be gone by then.
void Readiness::checkSoon(const Inputs& inputs) {
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this), inputs] {
            if (self) {
                // Starts the check without anyone awaiting it. The empty callback is enough
                // because the check publishes its own result.
                QCoro::connect(self->refresh(inputs), self.data(), [] {});
            }
        },
        Qt::QueuedConnection);
}

// For fixes that end without a last check: it takes the fix out of the set and announces that, but
// leaves the items as they are.
void Readiness::finishFix(Fix fix) {
    working_.remove(fix);
    emit changed();
}

QCoro::Task<> Readiness::apply(Fix fix) {
    return runApply(QPointer(this), fix);
}

// Marks the fix as working, carries it out, and then either breaks to the last check at the end or
// returns early through finishFix(). A new case must take one of these two ways out, or its fix
// stays in working_.
QCoro::Task<> Readiness::runApply(QPointer<Readiness> self, Fix fix) {
    if (!self->inputs_) {
        co_return;
    }
    // A copy in the coroutine's frame, because inputs_ can be replaced by another check or
    // destroyed with the object during the waits below.
    const Inputs inputs = *self->inputs_;
    self->working_.insert(fix);
    emit self->changed();
    // This reference keeps the store alive until its download has ended, even if the checklist is
    // destroyed first.
    const std::shared_ptr<ModelStore> models = self->platform_.models;
    switch (fix) {
    case Fix::downloadSpeech:
        if (self->speechTranscriber_ && self->platform_.speech) {
            const std::shared_ptr<SpeechAnalyzerPlatform> speech = self->platform_.speech;
            // This check shows the item as working and replaces speechTranscriber_ with one for
            // these inputs. Both the object and the transcriber are therefore tested again before
            // the request.
            co_await self->refresh(inputs);
            if (!self || !self->speechTranscriber_) {
                break;
            }
            const auto request =
                co_await awaitCore(speech->assetInstallationRequest(self->speechTranscriber_));
            // A failed request or download shows in the next check, which still finds the
            // model missing.
            if (request && *request) {
                std::ignore = co_await awaitCore((*request)->downloadAndInstall());
            }
        }
        break;
    case Fix::downloadTranslation:
        // No download runs here. The pair is published through translationDownload() for the start
        // screen to fetch, and the check after it lists the pack as working. That check has
        // already run when finishFix() is called, so the last one is skipped.
        self->translationDownload_ = TranslationPair{inputs.language, inputs.targetLanguage};
        co_await self->refresh(inputs);
        if (self) {
            self->finishFix(fix);
        }
        co_return;
    case Fix::setupAI:
        // Nothing is fetched or checked for this fix; the mark set above is simply taken back.
        self->finishFix(fix);
        co_return;
    case Fix::downloadSpeaker:
        if (models) {
            // Has to come before the await, which returns only after the download has ended; the
            // queued check runs meanwhile and shows it in progress. Without a store, only the last
            // check runs.
            self->checkSoon(inputs);
            co_await models->downloadSpeakerModel();
        }
        break;
    case Fix::downloadLocalModel:
    case Fix::downloadPreciseAndSwitch:
        if (models) {
            self->checkSoon(inputs);
            co_await models->downloadPreciseModel(inputs.qwenModelSize);
        }
        break;
    case Fix::downloadBasic:
    case Fix::downloadBasicAndSwitch:
        if (models) {
            self->checkSoon(inputs);
            co_await models->downloadBasicModel();
        }
        break;
    // No permission prompt, privacy pane or model switch exists here; the check below shows
    // the state as it is.
    case Fix::requestMicrophone:
    case Fix::openMicrophoneSettings:
    case Fix::openSpeechSettings:
    case Fix::enableOnDeviceModel:
        break;
    }
    // A break can follow a wait in which the object was destroyed, so this test guards the member
    // access below for all of those cases.
    if (!self) {
        co_return;
    }
    // Out of the working set before the last check: an item that reads the set would
    // otherwise go on showing a download that has ended.
    self->working_.remove(fix);
    co_await self->refresh(inputs);
}

} // namespace corvela
