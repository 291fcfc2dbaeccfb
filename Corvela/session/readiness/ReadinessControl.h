#pragma once

#include "session/readiness/Readiness.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace corvela {

class AiConcern;
class RecognizerControl;
class SpeakerControl;
class TranslationControl;
struct Services;

// The pre-start checklist joined to the controller: its inputs read from the controller's
// published state and the settings, and what the controller does once a fix has ended (the
// speaker settings applied again, the downloaded recognizer switched on, the language pack
// prepared). The start screen calls refresh() when it appears, when the inputs change and
// when the application comes forward, and apply() for every fix button but setupAI, which
// opens the AI setup instead; inputsChanged() tells it when to check again. Main thread only.
class ReadinessControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvela::Readiness* checklist READ readinessList CONSTANT)

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        RecognizerControl& recognizer;
        TranslationControl& translation;
        AiConcern& ai;
        SpeakerControl& speakers;
    };

    ReadinessControl(Services& services, Parts parts, QObject* parent = nullptr);

    Readiness& readiness() { return readiness_; }
    Readiness* readinessList() { return &readiness_; }

    // What the start screen hands the checklist now: the engine, language and translation
    // switch of the controller; the translation, provider, speaker and precise-size settings;
    // a language model wanted by notes, questions or translation through it; the controller's
    // AI state; the microphone unless only system audio is captured.
    [[nodiscard]] Readiness::Inputs inputs() const;

    // Checks again with inputs().
    QCoro::Task<> refresh();
    // Carries `fix` out, then what follows it in the controller.
    QCoro::Task<> apply(Readiness::Fix fix);

signals:
    // inputs() is not what it was: the controller's engine, language, translation switch or
    // AI state changed, or one of the settings it reads.
    void inputsChanged();

private:
    // Announces inputsChanged() when inputs() differs from the inputs last seen.
    void compareInputs();

    static QCoro::Task<> runApply(QPointer<ReadinessControl> self, Readiness::Fix fix);
    // Lets the on-device translation prepare the pair the checklist asked for, then forgets
    // the request and checks again.
    static QCoro::Task<> fetchTranslationPack(QPointer<ReadinessControl> self);

    Services& services_;
    Parts parts_;
    Readiness readiness_;
    std::optional<Readiness::Inputs> lastInputs_;
};

} // namespace corvela
