#pragma once

#include "platform/classicspeech/ClassicSpeechRecognizer.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace corvela {

// The classic speech recognizer of the platform: PocketSphinx with its installed models on
// Linux (PocketSphinxEngine), a scripted one in tests. Called on the main thread.
class ClassicSpeechEngine {
public:
    virtual ~ClassicSpeechEngine() = default;

    // A recognizer for a locale identifier ("en-US"), or none when the locale is unsupported.
    [[nodiscard]] virtual std::shared_ptr<ClassicSpeechRecognizer>
    makeRecognizer(const QString& locale) = 0;

    // Whether the user allows speech recognition.
    [[nodiscard]] virtual QCoro::Task<bool> requestAuthorization() = 0;
};

} // namespace corvela
