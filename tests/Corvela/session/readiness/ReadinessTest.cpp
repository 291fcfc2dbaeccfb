/*
 * Exercises the readiness checklist by running a whole Engine over fake platform services in a
 * temporary home. A test builds a Checklist, adjusts its fakes or files, runs a check with chosen
 * inputs and then reads rows back by their id. Fixes go through the engine, and the states a row
 * passes through are gathered from the change signal. Two helpers hold answers back so that a test
 * can look at a moment in between: one delays the model host's replies, the other the
 * translation's answers about language pairs. What a fake or the disk holds must be set before the
 * check that is to see it, since rows change only when a check publishes them.
 */
#include "session/Engine.h"

#include "async/AfterFirstWindow.h"
#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "platform/classicspeech/FakeClassicSpeechEngine.h"
#include "platform/sound/FakeSoundServer.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"
#include "platform/translation/FakeOnDeviceTranslation.h"
#include "recognition/ModelStore.h"
#include "settings/Settings.h"

#include "FakeHttpServer.h"
#include "GatedRecognizers.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <tuple>

namespace corvela {
namespace {

using test::TempHome;
using State = Readiness::State;
using Fix = Readiness::Fix;
using Availability = OnDeviceTranslation::Availability;

// ASSERT_TRUE in a void helper leaves only this helper: a file that cannot be opened is recorded
// as a failure, but the calling test goes on.
void put(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("model");
}

// Call this only while a Checklist is alive: the ModelStore paths are static and take no home, so
// it is the checklist's temporary home that decides where they point. Both files are written, the
// same number the download test sees requested.
void installPrecise(const QString& size) {
    const auto model = ModelStore::preciseModel(size);
    put(ModelStore::modelFolder(size) + u'/' + model.model);
    put(ModelStore::modelFolder(size) + u'/' + model.mmproj);
}

// The two sources differ in their last flag, false for the microphone and true for the monitor of
// an output. A sound server that lists only kMonitor counts as having no microphone.
const SoundServer::Source kMicrophone{1, "usb", "USB Microphone", 16'000, 1, false};
const SoundServer::Source kMonitor{2, "out.monitor", "Monitor of Speakers", 48'000, 2, true};

// An item's text as its Chinese and its English side, the way a bilingual literal writes them.
QString bilingual(const Wording& text) {
    // The language is one setting for the whole process, so it is put back before returning;
    // otherwise a comparison would leave its last language behind for whatever runs next.
    const QString saved = L10n::lang();
    L10n::setLang(QStringLiteral("zh"));
    const QString zh = text.text();
    L10n::setLang(QStringLiteral("en"));
    const QString en = text.text();
    L10n::setLang(saved);
    return zh + QStringLiteral(" / ") + en;
}

// The whole controller in a temporary home, its checklist over the fakes of the platform edge
// (sound server, speech analyzer, classic recognizer, on-device translation and model) and the
// real model store, whose models folder lies in the home. Its downloads go to `modelHost`
// (nowhere by default). The interface speaks English.
struct Checklist {
    // Each option has a default, so a test names just what it changes, as in `Checklist({.demo =
    // true})`.
    struct Options {
        bool preciseAllowed = false;
        bool demo = false;
        // Left empty, the model store that the home supplies is kept.
        std::optional<std::string> modelHost;
        // In place of the fake with fixed answers.
        std::shared_ptr<OnDeviceTranslation> translation;
        // The checks wait for `firstWindow`, as the application's do.
        bool heldUntilWindow = false;
    };

    // The order matters: device and demo language first, then the services taken from the home,
    // then replacements and fake answers, and the engine last, because it takes the services by
    // move.
    explicit Checklist(Options options) {
        // Written before home.services() is called, so whatever that builds from the device sees
        // the value.
        home.device.preciseAllowed = options.preciseAllowed;
        if (options.demo) {
            home.demoLanguage = QStringLiteral("en");
        }
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        if (options.modelHost) {
            services.downloadSources.modelHost = QString::fromStdString(*options.modelHost);
            // The store receives its download sources in its constructor, so another host needs
            // another store. It gets the same device flags and clock, which leaves the host as the
            // difference.
            services.modelStore = std::make_shared<ModelStore>(
                ModelStore::Device{home.device.preciseAllowed, home.device.belowHardwareLine},
                services.downloadSources, home.clock);
        }
        // The checklist keeps its own pointer to the recognizers because the destructor has to
        // release them.
        services.recognizers = recognizers;
        if (options.translation) {
            services.onDeviceTranslation = options.translation;
        }
        if (options.heldUntilWindow) {
            services.afterFirstWindow = firstWindow;
        }
        // Static casts check nothing at run time: these three lines rely on the home handing out
        // exactly these fake types.
        sound = std::static_pointer_cast<FakeSoundServer>(services.soundServer);
        speech = std::static_pointer_cast<FakeSpeechAnalyzerPlatform>(services.speechAnalyzer);
        classic = std::static_pointer_cast<FakeClassicSpeechEngine>(services.classicSpeech);
        // A dynamic cast, because a test may have put its own translation in place. `translation`
        // is then null, and such a test must not use it.
        translation =
            std::dynamic_pointer_cast<FakeOnDeviceTranslation>(services.onDeviceTranslation);
        sound->setSources({kMicrophone});
        // Together with the classic recognizer's list this gives a language for each outcome:
        // en-US is installed, zh-CN is supported but not installed, de-DE is known to the classic
        // recognizer alone, and fr-FR to neither.
        speech->supported = {"en-US", "zh-CN"};
        speech->installed = {"en-US"};
        classic->supportedLocales = {"de-DE"};
        if (translation) {
            // Keys are "source|target". With en-US as the source, es is ready, fr can be fetched
            // and ja is refused, so a test picks its outcome by the target language.
            translation->availabilities = {{"en-US|es", Availability::Installed},
                                           {"en-US|fr", Availability::Supported},
                                           {"en-US|ja", Availability::Unsupported}};
        }
        // `services` is moved from here, which is why the fake pointers were taken out above.
        engine = std::make_unique<Engine>(std::move(services));
    }
    // The body runs before any member is destroyed, so the engine is still there to finish a start
    // that a gated recognizer was holding. Without the release, the wait below could sit on a
    // start that cannot end.
    ~Checklist() {
        recognizers->releaseAll();
        EXPECT_TRUE(pelnor::test::waitUntil(
            [this] { return !engine->recognizer().lastStart().running(); }));
    }

    // The engine's readiness() is the controller side, which also gathers the inputs; its own
    // readiness() is the list of rows that the tests read.
    Readiness& readiness() { return engine->readiness().readiness(); }

    // A setup that needs nothing but the speech analyzer's model of English.
    static Readiness::Inputs plain() {
        // The microphone, translation, AI and speaker wishes are not named here and stay at their
        // defaults; tests switch them on one by one. The target es is the installed pair, so
        // enabling translation alone gives an ok row.
        return {.engine = RecognizerEngine::whisper,
                .language = "en-US",
                .translationBackend = TranslationBackend::onDevice,
                .targetLanguage = "es",
                .apiProvider = "apple",
                .qwenModelSize = "0.6B"};
    }

    // Waits until the refresh has ended, then returns a reference to the list, not a copy. Read it
    // before the next check changes the rows.
    const std::vector<Readiness::Item>& check(Readiness::Inputs inputs) {
        QCoro::waitFor(readiness().refresh(std::move(inputs)));
        return readiness().items();
    }
    // Goes through the engine rather than the Readiness because a fix can reach beyond the list,
    // as when the precise model is downloaded and then switched on. The caller has to wait for the
    // task.
    QCoro::Task<> fix(Fix fix) { return engine->applyReadinessFix(fix); }

    // Returns a copy, which stays valid after later checks. An empty result means that the list
    // has no such row, which several tests use to show that an offer is gone or does not apply.
    std::optional<Readiness::Item> find(const char* id) {
        for (const auto& item : readiness().items()) {
            if (item.id == QLatin1String(id)) {
                return item;
            }
        }
        return std::nullopt;
    }

    // The states the item `id` went through while `work` ran, as its checks published them.
    std::vector<State> statesDuring(const char* id, const std::function<void()>& work) {
        // Repeats in a row collapse, so changes that show missing, missing, working, working,
        // missing give three entries: missing, working, missing. A change during which the row is
        // absent adds nothing, so a row that disappears leaves its last state at the end.
        std::vector<State> seen;
        const auto connection = QObject::connect(&readiness(), &Readiness::changed, [&] {
            if (auto item = find(id); item && (seen.empty() || seen.back() != item->state)) {
                seen.push_back(item->state);
            }
        });
        work();
        // The slot holds references to `seen` and `id`, both local to this call, so it must not
        // stay connected after the return.
        QObject::disconnect(connection);
        return seen;
    }

    // Declared first and therefore destroyed last: the home outlives the engine and the fakes that
    // work in it.
    TempHome home;
    std::shared_ptr<AfterFirstWindow> firstWindow = std::make_shared<AfterFirstWindow>();
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::shared_ptr<FakeSoundServer> sound;
    std::shared_ptr<FakeSpeechAnalyzerPlatform> speech;
    std::shared_ptr<FakeClassicSpeechEngine> classic;
    // Null when the options brought a translation of another type.
    std::shared_ptr<FakeOnDeviceTranslation> translation;
    // Declared last, so it is destroyed first, while the fakes and the home still exist.
    std::unique_ptr<Engine> engine;
};

// The model host's answers, held until the checklist's item `id` shows its download under way
// (20 s at most): a quick loopback answer could otherwise end the download, and the fix with it,
// before the early check that shows the download has run.
class HeldUntilWorking {
public:
    // The slot keeps `this`, a reference to the readiness and the bare `id` pointer. Create the
    // object after the Checklist, so that it is destroyed before it, and pass an id that lives as
    // long, such as a literal.
    HeldUntilWorking(Readiness& readiness, const char* id) {
        connection_ = QObject::connect(&readiness, &Readiness::changed, [this, &readiness, id] {
            if (std::ranges::any_of(readiness.items(), [id](const Readiness::Item& item) {
                    return item.id == QLatin1String(id) && item.state == State::working;
                })) {
                open();
            }
        });
    }
    // Copying is ruled out because the connected slot points at this one object.
    HeldUntilWorking(const HeldUntilWorking&) = delete;
    HeldUntilWorking& operator=(const HeldUntilWorking&) = delete;
    // Disconnecting first keeps a late change from reaching a dying object. Opening afterwards
    // frees a reply that is still waiting, so it need not sit out its 20 seconds.
    ~HeldUntilWorking() {
        QObject::disconnect(connection_);
        open();
    }

    // The handler holds its own copy of the shared future and nothing of this object, so it may be
    // called after the object is gone. One opening lets all requests through, earlier and later
    // ones alike.
    pelnor::test::FakeHttpServer::Handler
    answering(pelnor::test::FakeHttpServer::Reply reply) const {
        return [opened = opened_, reply](const pelnor::test::FakeHttpServer::Request&) {
            // The outcome of the wait is ignored: after 20 seconds the reply goes out anyway, so a
            // row that never shows as working fails an expectation instead of hanging the test.
            opened.wait_for(std::chrono::seconds(20));
            return reply;
        };
    }

private:
    // Reached on each change that shows the row working and again from the destructor. The flag is
    // needed because a second set_value() on a promise throws.
    void open() {
        if (!open_) {
            open_ = true;
            promise_.set_value();
        }
    }

    std::promise<void> promise_;
    // Must stay below `promise_`: members are initialized in the order of declaration, and this
    // one takes its future from the promise.
    std::shared_future<void> opened_ = promise_.get_future().share();
    bool open_ = false;
    QMetaObject::Connection connection_;
};

// On-device translation whose every pair is installed, answering only when the test lets the
// oldest question through.
class GatedTranslation final : public OnDeviceTranslation {
public:
    // Each question queues a promise of its own and suspends on it, so the size of `pending` tells
    // a test how many checks are waiting here. The future is taken before suspending, and the
    // coroutine then no longer needs the queue's entry.
    QCoro::Task<Availability> availability(QString, QString) override {
        pending.emplace_back();
        const auto gate = pending.back().future();
        std::ignore = co_await awaitCore(gate);
        co_return Availability::Installed;
    }
    QCoro::Task<QStringList> supportedLanguages() override { co_return {}; }
    // No session is needed: the test that uses this class asks for availability and never prepares
    // a pack.
    std::shared_ptr<OnDeviceTranslationSession> makeSession(std::optional<QString>,
                                                            QString) override {
        return nullptr;
    }
    // `pending` must not be empty, as front() on an empty deque is undefined. The promise is set
    // before it is popped, because popping destroys it.
    void answerOldest() {
        pending.front().set({});
        pending.pop_front();
    }

    std::deque<pelnor::Promise<void>> pending;
};

// Each case gets a fresh Checklist and thus a fresh home, so a model file or a fake's answer from
// one case cannot turn up in the next. Only the row named by the case is compared, along with
// whether the whole list lets the start through.
TEST(Readiness, EveryRowOfTheChecklist) {
    struct Case {
        const char* name;
        // Runs after the Checklist is built and before the check. It may change the fakes, the
        // files on disk and the inputs, which begin as plain().
        std::function<void(Checklist&, Readiness::Inputs&)> setUp;
        const char* id;
        State state;
        // Null skips the comparison, for a text that holds a path of the temporary home and so
        // cannot be a constant.
        const char* text;
        std::optional<Fix> fix;
        // Whether the row is of the kind that holds the start back. It may be true for an ok row
        // too, but it then has no effect on canStart().
        bool stopsStart;
        bool preciseAllowed = false;
    };
    const Case cases[] = {
        {"microphone",
         [](auto&, auto& in) { in.microphoneNeeded = true; },
         "mic",
         State::ok,
         "麦克风 / Microphone",
         {},
         false},
        {"only a monitor, no microphone",
         [](Checklist& c, auto& in) {
             in.microphoneNeeded = true;
             // A monitor alone must not pass for a microphone: the list of sources is not empty
             // here, yet the row is blocked.
             c.sound->setSources({kMonitor});
         },
         "mic",
         State::blocked,
         "没有可用的麦克风：请接上麦克风，并确认声音服务器在运行 / No microphone: plug one in "
         "and check that the sound server is running",
         {},
         true},
        {"no sound server",
         [](Checklist& c, auto& in) {
             in.microphoneNeeded = true;
             // A server that cannot be reached ends in the same row as one without a microphone,
             // and the error's own message does not appear in the text.
             c.sound->setDown(SoundServer::Error{.code = 6, .message = "Connection refused"});
         },
         "mic",
         State::blocked,
         "没有可用的麦克风：请接上麦克风，并确认声音服务器在运行 / No microphone: plug one in "
         "and check that the sound server is running",
         {},
         true},
        {"basic model missing", [](auto&, auto& in) { in.engine = RecognizerEngine::classic; },
         "local", State::missing, "基础识别模型未下载 / Basic recognition model not downloaded",
         Fix::downloadBasic, true},
        {"basic model",
         [](auto&, auto& in) {
             in.engine = RecognizerEngine::classic;
             // Writes the whole set of basic files, as the ok row stands for a complete model.
             for (const QString& file : ModelStore::basicModelFiles()) {
                 put(file);
             }
         },
         "local",
         State::ok,
         "基础识别模型 / Basic recognition model",
         {},
         false},
        {"precise model missing",
         [](auto&, auto& in) {
             in.engine = RecognizerEngine::precise;
             // The size comes from the inputs and shows up in the text, here 1.7B in place of
             // plain()'s 0.6B.
             in.qwenModelSize = "1.7B";
         },
         "local", State::missing,
         "精细识别模型 1.7B 未下载 / Precise recognition model 1.7B not downloaded",
         Fix::downloadLocalModel, true},
        {"precise model",
         [](auto&, auto& in) {
             in.engine = RecognizerEngine::precise;
             installPrecise("0.6B");
         },
         "local",
         State::ok,
         "精细识别模型 0.6B / Precise recognition model 0.6B",
         {},
         false},
        {"speech model",
         [](auto&, auto&) {},
         "speech",
         State::ok,
         "英语 识别模型 / English speech model",
         {},
         false},
        {"speech model to fetch", [](auto&, auto& in) { in.language = "zh-CN"; }, "speech",
         State::missing,
         "中文（简体） 识别模型未下载（开始时会自动下载） / Simplified Chinese speech "
         "model not downloaded (fetched at start)",
         Fix::downloadSpeech, false},
        {"speech model that cannot be fetched, the classic recognizer in its place",
         [](Checklist& c, auto& in) {
             in.language = "zh-CN";
             c.speech->assetsMissing = true;
             c.speech->unreachable = QStringLiteral("Could not resolve host: hub");
             // The fallback makes the difference to the next case: the classic recognizer takes
             // zh-CN, so the row is blocked but does not stop the start. Without this line its
             // list holds just de-DE, and the same failed fetch does stop it.
             c.classic->supportedLocales = {"zh-CN"};
         },
         "speech", State::blocked,
         "中文（简体） 识别模型（约 148 MB）无法下载：Could not resolve host: "
         "hub。先用 PocketSphinx 经典识别；请联网后重试 / The Simplified Chinese speech model "
         "(~148 MB) cannot be downloaded: Could not resolve host: hub. Captions use PocketSphinx "
         "(classic) until it is there; connect to the network and retry",
         Fix::downloadSpeech, false},
        {"speech model that cannot be fetched, no other recognizer",
         [](Checklist& c, auto& in) {
             in.language = "zh-CN";
             c.speech->assetsMissing = true;
             c.speech->unreachable = QStringLiteral("Could not resolve host: hub");
         },
         "speech", State::blocked,
         "中文（简体） 识别模型（约 148 MB）无法下载：Could not resolve host: "
         "hub，字幕无法开始；请联网后重试 / The Simplified Chinese speech model (~148 MB) cannot "
         "be downloaded: Could not resolve host: hub; captions cannot start. Connect to the "
         "network and retry",
         Fix::downloadSpeech, true},
        {"classic recognizer",
         [](auto&, auto& in) { in.language = "de-DE"; },
         "speech",
         State::ok,
         "德语 识别：PocketSphinx 语音识别（经典版，离线） / German "
         "recognition: PocketSphinx speech (classic, on-device)",
         {},
         false},
        {"classic recognizer on a server",
         [](Checklist& c, auto& in) {
             in.language = "de-DE";
             // Changes only the wording, from on-device to online; the row stays ok either way.
             c.classic->onDeviceSupported = false;
         },
         "speech",
         State::ok,
         "德语 识别：PocketSphinx 语音识别（经典版，联网） / German "
         "recognition: PocketSphinx speech (classic, online)",
         {},
         false},
        {"no recognizer for the language",
         [](auto&, auto& in) { in.language = "fr-FR"; },
         "speech",
         State::blocked,
         "此设备不支持 法语 的识别，请换一种识别语言 / Recognition of French "
         "is not supported here; pick another language",
         {},
         true},
        {"precise offer", [](auto&, auto&) {}, "precise", State::missing,
         "可选：精细识别模型，离线、更准（约 970 MB，一次性），下载后自动切换 / Optional: the "
         "precise recognition model, offline and more accurate (~970 MB, once), switched on "
         "after the download",
         Fix::downloadPreciseAndSwitch, false, true},
        {"precise offer of the larger size", [](auto&, auto& in) { in.qwenModelSize = "1.7B"; },
         "precise", State::missing,
         "可选：精细识别模型，离线、更准（约 2400 MB，一次性），下载后自动切换 / Optional: the "
         "precise recognition model, offline and more accurate (~2400 MB, once), switched on "
         "after the download",
         Fix::downloadPreciseAndSwitch, false, true},
        {"translation pack",
         [](auto&, auto& in) { in.translateEnabled = true; },
         "translation",
         State::ok,
         "英语 → 西班牙语 翻译包 / English → Spanish translation pack",
         {},
         false},
        {"translation pack to fetch",
         [](auto&, auto& in) {
             in.translateEnabled = true;
             in.targetLanguage = "fr";
         },
         "translation", State::missing,
         "英语 → 法语 翻译包未下载 / English → French translation pack not "
         "downloaded",
         Fix::downloadTranslation, false},
        {"translation pair unsupported",
         [](auto&, auto& in) {
             in.translateEnabled = true;
             // Blocked, but stopsStart is false: without a translation, captions can still start.
             in.targetLanguage = "ja";
         },
         "translation",
         State::blocked,
         "本机翻译不支持 英语 → 日语，请在设置里改用 AI 翻译 / On-device translation "
         "does not support English → Japanese; switch to AI translation in Settings",
         {},
         false},
        {"on-device model",
         [](auto&, auto& in) { in.aiWanted = true; },
         "ai",
         State::ok,
         "本机模型 / On-device model",
         {},
         false},
        {"no on-device model",
         [](Checklist& c, auto& in) {
             in.aiWanted = true;
             // The text is left null because it names a path in the home; the next test compares
             // it in full.
             c.home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
         },
         "ai", State::missing, nullptr, Fix::setupAI, false},
        {"service available",
         [](auto&, auto& in) {
             in.aiWanted = true;
             in.apiProvider = "openai";
             // For a provider other than the on-device one, the row follows what the inputs say:
             // aiAvailable gives the state and aiStatus is copied into the text.
             in.aiAvailable = true;
             in.aiStatus = "OpenAI · gpt-4o";
         },
         "ai",
         State::ok,
         "AI：OpenAI · gpt-4o / AI: OpenAI · gpt-4o",
         {},
         false},
        {"service not ready",
         [](auto&, auto& in) {
             in.aiWanted = true;
             in.apiProvider = "openai";
             in.aiStatus = "API not tested";
         },
         "ai", State::missing,
         "AI 服务未就绪：API not tested / AI service not ready: API not tested", Fix::setupAI,
         false},
        {"speaker model missing, eight speakers possible",
         [](auto&, auto& in) { in.speakerId = true; }, "speaker", State::missing,
         "说话人模型未下载（约 190 MB，一次性） / Speaker model not downloaded (~190 MB, once)",
         Fix::downloadSpeaker, false, true},
        {"speaker model missing", [](auto&, auto& in) { in.speakerId = true; }, "speaker",
         State::missing,
         "说话人模型未下载（约 106 MB，一次性） / Speaker model not downloaded (~106 MB, once)",
         Fix::downloadSpeaker, false},
        {"speaker model with an upgrade",
         [](auto&, auto& in) {
             // The last value of a case, preciseAllowed, also decides which speaker model is
             // offered: the one for eight people at about 190 MB when true, otherwise the one at
             // about 106 MB. Here the file for four people is present, so the row is ok and still
             // carries a fix as an upgrade offer.
             in.speakerId = true;
             put(ModelStore::sortformerPath());
         },
         "speaker", State::ok,
         "说话人模型最多分 4 人；新模型最多分 8 人（约 190 MB） / The speaker model tells 4 "
         "people apart; the new one tells 8 apart (~190 MB)",
         Fix::downloadSpeaker, false, true},
        {"speaker model",
         [](auto&, auto& in) {
             in.speakerId = true;
             // The same file as in the case above, but without preciseAllowed there is no larger
             // model to offer and so no fix.
             put(ModelStore::sortformerPath());
         },
         "speaker",
         State::ok,
         "说话人模型 / Speaker model",
         {},
         false},
        {"efficient speaker model",
         [](auto&, auto& in) {
             in.speakerId = true;
             // With this file in place no upgrade is offered, even though preciseAllowed is true.
             put(ModelStore::sortformerEfficientPath());
         },
         "speaker",
         State::ok,
         "说话人模型 / Speaker model",
         {},
         false,
         true},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since all of them fail on the same lines.
        SCOPED_TRACE(c.name);
        Checklist checklist({.preciseAllowed = c.preciseAllowed});
        Readiness::Inputs inputs = Checklist::plain();
        c.setUp(checklist, inputs);
        checklist.check(inputs);
        const auto found = checklist.find(c.id);
        // Stops the whole test, not just this case, because the lines below dereference `found`.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->state, c.state);
        if (c.text) {
            EXPECT_EQ(bilingual(found->text).toStdString(), c.text);
        }
        EXPECT_EQ(found->fix, c.fix);
        // A fix and its title come together or not at all.
        EXPECT_EQ(found->fixTitle.has_value(), c.fix.has_value());
        EXPECT_EQ(found->stopsStart, c.stopsStart);
        EXPECT_FALSE(checklist.readiness().checking());
        // Only an item that stops the start and is not ok holds the start back.
        EXPECT_EQ(checklist.readiness().canStart(), !(c.stopsStart && c.state != State::ok));
    }
}

// The expected text is put together at run time, since the path lies in this run's temporary home.
// It has to appear in both languages.
TEST(Readiness, TheMissingOnDeviceModelNamesWhereItGoes) {
    Checklist checklist({});
    checklist.home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    Readiness::Inputs inputs = Checklist::plain();
    inputs.aiWanted = true;
    checklist.check(inputs);
    const QString path = checklist.home.path("data/Pelnor/models/on-device/chat.gguf");
    EXPECT_EQ(bilingual(checklist.find("ai")->text),
              QStringLiteral("没有可用的本机模型（GGUF 聊天模型请放在 ") + path +
                  QStringLiteral("）。连接你自己的 AI 服务（API Key）后，笔记、问答和 AI "
                                 "翻译即可使用 / No on-device model (put a GGUF chat model at ") +
                  path +
                  QStringLiteral("). Connect your own AI service (API key) for notes, Q&A and AI "
                                 "translation"));
    EXPECT_EQ(checklist.find("ai")->fixTitle, QStringLiteral("连接 AI 服务… / Connect…"));
}

TEST(Readiness, TheOrderTheFirstCheckAndDemoMode) {
    Checklist checklist({.preciseAllowed = true});
    Readiness& readiness = checklist.readiness();
    // Nothing checked yet: nothing holds the start back, but nothing is all set either.
    EXPECT_TRUE(readiness.items().empty());
    // The two answers differ on an empty list: canStart() looks for a row that forbids the start
    // and finds none, whereas allOk() also needs the list to have been filled.
    EXPECT_TRUE(readiness.canStart());
    EXPECT_FALSE(readiness.allOk());
    EXPECT_FALSE(readiness.checking());

    Readiness::Inputs all = Checklist::plain();
    all.microphoneNeeded = true;
    all.translateEnabled = true;
    all.aiWanted = true;
    all.speakerId = true;
    QStringList ids;
    for (const auto& item : checklist.check(all)) {
        ids << item.id;
    }
    // There is no "local" row because plain() uses the whisper engine, whose model is the one
    // behind "speech".
    EXPECT_EQ(ids, QStringList({"mic", "speech", "precise", "translation", "ai", "speaker"}));
    // The precise offer and the speaker model are both missing, so not all is ok, but neither row
    // stops the start.
    EXPECT_FALSE(readiness.allOk());
    EXPECT_TRUE(readiness.canStart());

    // The speaker model's upgrade offer is an ok item with a fix: still all set.
    put(ModelStore::sortformerPath());
    // With the precise model on disk its offer goes away. Together with the speaker file above,
    // this removes both rows that kept allOk() false.
    installPrecise("0.6B");
    checklist.check(all);
    ASSERT_TRUE(checklist.find("speaker")->fix.has_value());
    EXPECT_EQ(checklist.find("precise"), std::nullopt) << "installed: no offer";
    EXPECT_TRUE(readiness.allOk());

    // An automatic language is the user's locale; it has no translation pack to check.
    Readiness::Inputs automatic = all;
    automatic.language.clear();
    checklist.check(automatic);
    EXPECT_EQ(bilingual(checklist.find("speech")->text),
              QStringLiteral("英语 识别模型 / English speech model"));
    EXPECT_EQ(checklist.find("translation"), std::nullopt);

    // One language code on both sides, or translation by the language model: no pack.
    for (const auto& [language, target, backend] :
         {std::tuple{"en-US", "en-GB", "apple"}, std::tuple{"zh-Hans", "zh-Hant", "apple"},
          std::tuple{"en-US", "es", "gpt"}}) {
        // The first two pairs share a code, en and zh, whatever their region or script. The third
        // is en-US to es, which the fake reports as installed, so its missing row comes from the
        // gpt backend alone.
        Readiness::Inputs pair = all;
        pair.language = QString::fromLatin1(language);
        pair.targetLanguage = QString::fromLatin1(target);
        pair.translationBackend = translationBackend(QString::fromLatin1(backend));
        checklist.check(pair);
        EXPECT_EQ(checklist.find("translation"), std::nullopt) << language << " " << backend;
        EXPECT_TRUE(checklist.find("ai").has_value());
    }
    // Shows that the on-device translation was really asked by the earlier checks, so the absent
    // rows above are not due to a list that never looks at it.
    EXPECT_GT(checklist.translation->availabilityCalls, 0);
}

// A gated translation keeps the first check suspended while a second one starts and ends, so the
// order of ending is the reverse of the order of starting.
TEST(Readiness, OfOverlappingChecksTheLastToEndDecidesAndTheFirstEndsChecking) {
    const auto gated = std::make_shared<GatedTranslation>();
    Checklist checklist({.translation = gated});
    Readiness& readiness = checklist.readiness();
    Readiness::Inputs translated = Checklist::plain();
    translated.translateEnabled = true;
    Readiness::Inputs basic = Checklist::plain();
    basic.engine = RecognizerEngine::classic;

    // The task runs at once up to its first real wait, so the question is already queued when
    // refresh() returns; no event loop has run yet.
    auto slow = readiness.refresh(translated);
    ASSERT_EQ(gated->pending.size(), 1u) << "waits for the translation pairs";
    EXPECT_TRUE(readiness.checking());
    // These inputs leave translation off, so this check asks the gate nothing and can end while
    // the first is still held. Were it to ask as well, the wait here would not return.
    checklist.check(basic);
    EXPECT_FALSE(readiness.checking()) << "the first check to end";
    EXPECT_TRUE(checklist.find("local").has_value());
    EXPECT_FALSE(readiness.canStart()) << "the basic model is missing";
    // The inputs are those of the later call, although the earlier check is still running.
    EXPECT_EQ(readiness.inputs(), basic);

    gated->answerOldest();
    QCoro::waitFor(std::move(slow));
    // The older check ended last and replaced the whole list: the "local" row of the basic engine
    // is gone, and with it what held the start back.
    EXPECT_EQ(checklist.find("local"), std::nullopt);
    EXPECT_EQ(checklist.find("translation")->state, State::ok);
    EXPECT_TRUE(readiness.canStart());
    EXPECT_FALSE(readiness.checking());
}

// Before the first window is on screen the list shows itself checking and asks nothing of
// the platform; the check runs once the window is shown, with what the platform has then.
TEST(Readiness, TheChecksWaitForTheFirstWindow) {
    Checklist checklist({.heldUntilWindow = true});
    Readiness& readiness = checklist.readiness();
    // There is no microphone at the time of the calls, but there is one before the window opens.
    // An ok "mic" row at the end therefore proves that the sources were read late.
    checklist.sound->setSources({});
    Readiness::Inputs inputs = Checklist::plain();
    inputs.microphoneNeeded = true;
    inputs.translateEnabled = true;

    auto first = readiness.refresh(inputs);
    // Both calls are held, and opening the window must let both of them end.
    auto second = readiness.refresh(inputs);
    // Gives queued work a chance to run, so a check that did not wait for the window would show
    // itself in the lines below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(readiness.checking());
    EXPECT_TRUE(readiness.items().empty());
    EXPECT_TRUE(readiness.canStart()) << "no row stops the start before it is checked";
    EXPECT_EQ(checklist.translation->availabilityCalls, 0);

    checklist.sound->setSources({kMicrophone});
    checklist.firstWindow->open();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_FALSE(readiness.checking());
    EXPECT_EQ(checklist.find("mic")->state, State::ok);
    EXPECT_EQ(checklist.find("translation")->state, State::ok);
    EXPECT_GT(checklist.translation->availabilityCalls, 0);

    // Once the window is there, a check runs at once.
    checklist.sound->setSources({});
    // Nothing is opened a second time: the window stays open for later checks. The row turning
    // blocked shows that this check really ran.
    checklist.check(inputs);
    EXPECT_EQ(checklist.find("mic")->state, State::blocked);
}

// Whatever the machine lacks (here a microphone), the demo's checklist is its fixed three.
TEST(Readiness, DemoModeShowsThreeReadyItems) {
    Checklist demo({.demo = true});
    demo.sound->setSources({});
    Readiness::Inputs all = Checklist::plain();
    all.microphoneNeeded = true;
    // Outside demo mode these inputs would add a missing "local" row and a missing "speaker" row,
    // since neither model is on disk. Neither may show here.
    all.engine = RecognizerEngine::precise;
    all.speakerId = true;
    const std::vector<Readiness::Item>& items = demo.check(all);
    QStringList shown;
    for (const Readiness::Item& each : items) {
        EXPECT_EQ(each.state, State::ok) << each.id.toStdString();
        EXPECT_FALSE(each.fix) << each.id.toStdString();
        shown << each.id + u'=' + bilingual(each.text);
    }
    EXPECT_EQ(shown, QStringList({"mic=麦克风 / Microphone", "speech=语音识别 / Speech recognition",
                                  "ai=本机模型 / On-device model"}));
    EXPECT_TRUE(demo.readiness().canStart());
    EXPECT_TRUE(demo.readiness().allOk());
    EXPECT_FALSE(demo.readiness().checking());
}

// The first half compares the inputs with the engine's values at rest; the rows after it change
// the settings and ask again.
TEST(Readiness, TheInputsComeFromTheControllerAndTheSettings) {
    Checklist checklist({});
    Settings& settings = *checklist.engine->services().settings;
    Readiness::Inputs inputs = checklist.engine->readiness().inputs();
    EXPECT_EQ(inputs.engine, checklist.engine->recognizerEngine());
    EXPECT_EQ(inputs.language, checklist.engine->language());
    EXPECT_EQ(inputs.aiStatus, checklist.engine->aiStatus());
    EXPECT_EQ(inputs.aiAvailable, checklist.engine->aiAvailable());
    EXPECT_EQ(inputs.qwenModelSize, settings.string("qwenModelSize"));
    EXPECT_TRUE(inputs.microphoneNeeded) << "the microphone by default";

    struct Row {
        bool notes, qa, translate;
        const char* backend;
        const char* source;
        bool aiWanted, microphoneNeeded;
    };
    // The AI is wanted for notes, for questions, or for translation with the gpt backend. Rows
    // four and five differ here: both translate, but apple gives false and gpt gives true. The
    // microphone is needed for "mic" and "both" and not for "system".
    for (const Row& row : {Row{false, false, false, "apple", "system", false, false},
                           Row{true, false, false, "apple", "both", true, true},
                           Row{false, true, false, "apple", "mic", true, true},
                           Row{false, false, true, "apple", "mic", false, true},
                           Row{false, false, true, "gpt", "system", true, false}}) {
        settings.setValue("notesEnabled", row.notes);
        settings.setValue("qaEnabled", row.qa);
        settings.setValue("translationBackend", QString::fromLatin1(row.backend));
        settings.setValue("audioSource", QString::fromLatin1(row.source));
        // Translation is switched through the controller, whereas the other four values are
        // written straight to the settings.
        checklist.engine->translation().setTranslateEnabled(row.translate);
        // The inputs are a value read at this moment, so they have to be fetched again after each
        // change.
        inputs = checklist.engine->readiness().inputs();
        EXPECT_EQ(inputs.aiWanted, row.aiWanted) << row.backend << row.source;
        EXPECT_EQ(inputs.microphoneNeeded, row.microphoneNeeded) << row.source;
        EXPECT_EQ(inputs.translateEnabled, row.translate);
        EXPECT_EQ(inputs.translationBackend, translationBackend(QString::fromLatin1(row.backend)));
    }
}

TEST(Readiness, AFixBeforeTheFirstCheckDoesNothingAndSetupAiChecksNotAgain) {
    Checklist checklist({});
    QCoro::waitFor(checklist.fix(Fix::downloadBasic));
    EXPECT_TRUE(checklist.readiness().items().empty());
    EXPECT_TRUE(checklist.readiness().working().isEmpty());
    // The checklist's model host is nowhere by default, so a download that had been tried would
    // have left an error here.
    EXPECT_FALSE(checklist.engine->services().modelStore->lastError().has_value())
        << "no download was tried";

    Readiness::Inputs ai = Checklist::plain();
    ai.aiWanted = true;
    checklist.check(ai);
    ASSERT_EQ(checklist.find("ai")->state, State::ok);
    // The model disappears after the check without a new one being asked for. If the fix checked
    // again, the row would turn missing, so its staying ok shows that the fix does not.
    checklist.home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    QCoro::waitFor(checklist.fix(Fix::setupAI));
    EXPECT_EQ(checklist.find("ai")->state, State::ok) << "the screen opens the setup instead";
    EXPECT_TRUE(checklist.readiness().working().isEmpty());
}

TEST(Readiness, ThePreciseModelIsDownloadedFromTheStoreAndSwitchedOn) {
    pelnor::test::FakeHttpServer server;
    Checklist checklist({.preciseAllowed = true, .modelHost = server.url()});
    // Has to come after the checklist, which it refers to, and before the fix, so that no reply
    // can slip out ahead of the working row.
    const HeldUntilWorking held(checklist.readiness(), "precise");
    server.fallback(held.answering({.body = "gguf", .contentType = "application/octet-stream"}));
    checklist.check(Checklist::plain());
    ASSERT_EQ(checklist.find("precise")->state, State::missing);
    ASSERT_EQ(checklist.engine->recognizerEngine(), RecognizerEngine::whisper);

    // The state missing is seen first from a change published before the row turns to working. The
    // last check drops the row altogether, and an absent row adds no third entry.
    const auto seen = checklist.statesDuring(
        "precise", [&] { QCoro::waitFor(checklist.fix(Fix::downloadPreciseAndSwitch)); });
    // The early check shows the download under way.
    EXPECT_EQ(seen, (std::vector<State>{State::missing, State::working}));
    // The fix's task may end while a check is still running, so the rows below are read only after
    // checking is over.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !checklist.readiness().checking(); }));
    EXPECT_TRUE(ModelStore::isInstalled("0.6B"));
    // One request for each of the model's two files, the model and its mmproj.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(checklist.find("precise"), std::nullopt) << "installed: the offer is gone";
    EXPECT_TRUE(checklist.readiness().working().isEmpty());
    // The controller switched to it.
    EXPECT_EQ(checklist.engine->recognizerEngine(), RecognizerEngine::precise);
    // The setting spells the precise engine "qwen", unlike the name in the enum.
    EXPECT_EQ(checklist.engine->services().settings->string("engine"), u"qwen");
    EXPECT_EQ(checklist.engine->services().settings->string("qwenModelSize"), u"0.6B");
    // The checks so far used plain(), which names whisper. This one takes the controller's own
    // inputs, now with the precise engine, so the "local" row appears.
    QCoro::waitFor(checklist.engine->refreshReadiness());
    EXPECT_EQ(checklist.find("local")->state, State::ok);
}

TEST(Readiness, AFailedDownloadShowsTheItemMissingAgain) {
    pelnor::test::FakeHttpServer server;
    Checklist checklist({.modelHost = server.url()});
    const HeldUntilWorking held(checklist.readiness(), "local");
    // The fallback answers whatever path is asked for, so the download fails wherever it begins.
    server.fallback(held.answering({.status = 404, .body = "Entry not found"}));
    Readiness::Inputs inputs = Checklist::plain();
    inputs.speakerId = true;
    // Only the inputs say precise; the engine itself stays on whisper, which the last expectation
    // relies on.
    inputs.engine = RecognizerEngine::precise;
    checklist.check(inputs);
    const auto seen = checklist.statesDuring(
        "local", [&] { QCoro::waitFor(checklist.fix(Fix::downloadLocalModel)); });
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !checklist.readiness().checking(); }));
    EXPECT_TRUE(checklist.engine->services().modelStore->lastError().has_value());
    EXPECT_FALSE(checklist.engine->services().modelStore->downloading().has_value());
    EXPECT_TRUE(checklist.readiness().working().isEmpty());
    // The failed download leaves the model missing, and for the precise engine that row stops the
    // start.
    EXPECT_FALSE(checklist.readiness().canStart());
    EXPECT_EQ(seen, (std::vector<State>{State::missing, State::working, State::missing}));
    EXPECT_EQ(checklist.engine->recognizerEngine(), RecognizerEngine::whisper)
        << "nothing was switched";
}

// The row is prepared with one check while fetching still looks possible; the fake is told to fail
// only afterwards, so the failure belongs to the fix.
TEST(Readiness, TheSpeechModelIsAskedOfTheSpeechAnalyzer) {
    Checklist checklist({});
    Readiness::Inputs chinese = Checklist::plain();
    chinese.language = "zh-CN";
    checklist.check(chinese);
    checklist.speech->assetsMissing = true;
    // Fails the download itself. `unreachable` is left unset, which is why the row goes back to
    // missing rather than to blocked.
    checklist.speech->downloadError = QStringLiteral("the hub is not reachable");
    const auto seen = checklist.statesDuring(
        "speech", [&] { QCoro::waitFor(checklist.fix(Fix::downloadSpeech)); });
    // One attempt: a failure is not retried by the fix.
    EXPECT_EQ(checklist.speech->downloads(), 1);
    // Working while the fix runs; the failure shows only as the model still missing.
    EXPECT_EQ(seen, (std::vector<State>{State::missing, State::working, State::missing}));
    EXPECT_TRUE(checklist.readiness().working().isEmpty());
    const auto transcribers = checklist.speech->transcribers();
    ASSERT_FALSE(transcribers.empty());
    // The download is asked for the language that was checked, not for the en-US of the default
    // settings.
    EXPECT_EQ(transcribers.back()->locale(), u"zh-CN");
    EXPECT_EQ(transcribers.back()->options(),
              (SpeechTranscriber::Options{.volatileResults = true, .audioTimeRange = true}));
}

// Unlike most tests here, this one takes its inputs from the engine, so translation, backend and
// target are set there before the refresh.
TEST(Readiness, TheTranslationPackIsPreparedByTheOnDeviceTranslation) {
    Checklist checklist({});
    checklist.engine->translation().setTranslateEnabled(true);
    checklist.engine->services().settings->setValue("translationBackend", QStringLiteral("apple"));
    checklist.engine->services().settings->setValue("targetLanguage", QStringLiteral("fr"));
    QCoro::waitFor(checklist.engine->refreshReadiness());
    ASSERT_EQ(checklist.find("translation")->state, State::missing);

    std::optional<Readiness::TranslationPair> asked;
    const auto seen = checklist.statesDuring("translation", [&] {
        // The pair is published only while the pack is being prepared and is empty again
        // afterwards, so it has to be caught from the change signal.
        const auto connection = QObject::connect(&checklist.readiness(), &Readiness::changed, [&] {
            if (checklist.readiness().translationDownload()) {
                asked = checklist.readiness().translationDownload();
            }
        });
        QCoro::waitFor(checklist.fix(Fix::downloadTranslation));
        // The slot refers to `asked`, a local of the test, and has no further use once the fix has
        // ended.
        QObject::disconnect(connection);
    });
    // The pair is handed over, shown as working until the pack was prepared, then checked.
    EXPECT_EQ(asked, (Readiness::TranslationPair{"en-US", "fr"}));
    EXPECT_EQ(seen, (std::vector<State>{State::missing, State::working, State::missing}));
    // Exactly one session was made, for the pair that was asked. The fake still answers Supported
    // for en-US to fr after that, so the row ends as missing even though the preparation ran.
    ASSERT_EQ(checklist.translation->sessions.size(), 1);
    EXPECT_EQ(checklist.translation->sessions[0]->source, u"en-US");
    EXPECT_EQ(checklist.translation->sessions[0]->target, u"fr");
    EXPECT_FALSE(checklist.readiness().translationDownload().has_value());
    EXPECT_TRUE(checklist.readiness().working().isEmpty());
}

} // namespace
} // namespace corvela
