#pragma once

#include "languages/RecognizerEngine.h"
#include "languages/TranslationBackend.h"
#include "languages/Wording.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace corvela {

class AfterFirstWindow;
class ClassicSpeechEngine;
class ModelStore;
class OnDeviceModel;
class OnDeviceTranslation;
class SoundServer;
class SpeechAnalyzerPlatform;
class SpeechTranscriber;

// The checklist the start screen shows before a session: what the chosen setup still needs
// (a microphone, the recognition model or speech model of the chosen engine, the translation
// pack, the language model, the speaker model), each item with its state, its bilingual text
// and, where something can be done about it, a fix with its button title. While an item that
// stops the start is not ok, canStart() is false. apply() carries a fix out (a download of the
// model store or of the speech analyzer's model) and checks again.
//
// On this system no permission guards capture or speech recognition: the microphone item
// says whether the sound server has an input at all, and the fixes that would open the other
// platform's privacy panes or switches have nothing to do but check again.
//
// Checks may overlap (each waits for the sound server and the translation pairs): each builds
// its own list, the last to end decides items() and canStart(), the first to end clears
// checking(). Main thread only.
class Readiness : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(bool allOk READ allOk NOTIFY changed)

public:
    enum class State { ok, missing, working, blocked };
    Q_ENUM(State)
    enum class Fix {
        requestMicrophone,
        openMicrophoneSettings,
        openSpeechSettings,
        downloadSpeech,
        downloadTranslation,
        // Switching the on-device chat model on; it has no switch here, so no item offers it.
        enableOnDeviceModel,
        downloadSpeaker,
        downloadLocalModel,
        setupAI,
        downloadPreciseAndSwitch,
        downloadBasic,
        downloadBasicAndSwitch,
    };
    Q_ENUM(Fix)

    // The user's choices the checklist is built from; the start screen checks again whenever
    // they change.
    struct Inputs {
        RecognizerEngine engine = RecognizerEngine::whisper;
        QString language; // empty: automatic
        bool translateEnabled = false;
        TranslationBackend translationBackend = TranslationBackend::onDevice;
        QString targetLanguage;
        bool aiWanted = false; // a feature in use needs a language model
        QString apiProvider;   // isOnDeviceProvider(): the on-device model
        bool aiAvailable = false;
        QString aiStatus;
        bool speakerId = false;
        QString qwenModelSize;
        bool microphoneNeeded = false;
        bool operator==(const Inputs&) const = default;
    };

    struct Item {
        QString id; // "mic", "local", "speech", "precise", "translation", "ai", "speaker"
        State state = State::ok;
        Wording text; // worded when shown
        std::optional<Fix> fix;
        std::optional<QString> fixTitle; // exactly when fix is set
        bool stopsStart = false;
        bool operator==(const Item&) const = default;
    };

    // The language pair whose pack the start screen is to fetch.
    struct TranslationPair {
        QString source;
        QString target;
        bool operator==(const TranslationPair&) const = default;
    };

    // What the checklist asks: the process's own objects in the application.
    struct Platform {
        std::shared_ptr<ModelStore> models;
        std::shared_ptr<SoundServer> sound;
        std::shared_ptr<SpeechAnalyzerPlatform> speech;
        std::shared_ptr<ClassicSpeechEngine> classic;
        std::shared_ptr<OnDeviceTranslation> translation;
        std::shared_ptr<OnDeviceModel> onDeviceModel;
        // Where the on-device chat model is looked for, named to the user when it is missing.
        QString onDeviceModelPath;
        bool preciseAllowed = false;
        bool demo = false;
        // The user's locale ("de-CH"), the language of an automatic choice.
        QString localeCode;
        // While it is held, a check shows itself checking and waits; none checks at once.
        std::shared_ptr<AfterFirstWindow> afterFirstWindow;
    };

    explicit Readiness(Platform platform, QObject* parent = nullptr);

    const std::vector<Item>& items() const { return items_; }
    bool checking() const { return checking_; }
    bool canStart() const { return canStart_; }
    // There are items, and every one is ok.
    bool allOk() const;
    const std::optional<TranslationPair>& translationDownload() const {
        return translationDownload_;
    }
    // The start screen tried to fetch the pack.
    void clearTranslationDownload();
    const std::optional<Inputs>& inputs() const { return inputs_; }
    const QSet<Fix>& working() const { return working_; }

    // Records the inputs, builds the checklist and publishes it; checking() from the start,
    // the build waiting for the platform's afterFirstWindow.
    QCoro::Task<> refresh(Inputs inputs);
    // Carries `fix` out and checks again with the recorded inputs; returns when the fix has
    // ended (a download finished or failed). Nothing before the first check.
    QCoro::Task<> apply(Fix fix);

signals:
    void changed();

private:
    static QCoro::Task<> runRefresh(QPointer<Readiness> self, Inputs inputs);
    static QCoro::Task<std::vector<Item>> build(QPointer<Readiness> self, Inputs inputs);
    static QCoro::Task<std::optional<Item>> microphoneItem(std::shared_ptr<SoundServer> sound);
    static QCoro::Task<std::optional<Item>> translationItem(QPointer<Readiness> self,
                                                            Inputs inputs);
    static QCoro::Task<> runApply(QPointer<Readiness> self, Fix fix);
    // The local model's item of the classic or the precise engine.
    void recognizerItems(const Inputs& inputs, std::vector<Item>& items);
    // The offer of the precise model beside the speech analyzer.
    void preciseOffer(const Inputs& inputs, std::vector<Item>& items);
    static QCoro::Task<Item> speechItem(QPointer<Readiness> self, QString locale);
    Item aiItem(const Inputs& inputs) const;
    Item speakerItem() const;
    // Checks again in a task of its own, so that the item shows the download just begun.
    void checkSoon(const Inputs& inputs);
    void finishFix(Fix fix);

    Platform platform_;
    std::vector<Item> items_;
    bool checking_ = false;
    bool canStart_ = true;
    std::optional<TranslationPair> translationDownload_;
    // The speech analyzer's module of the last check, whose model downloadSpeech fetches.
    std::shared_ptr<SpeechTranscriber> speechTranscriber_;
    std::optional<Inputs> inputs_;
    QSet<Fix> working_;
};

size_t qHash(Readiness::Fix fix, size_t seed = 0);

} // namespace corvela
