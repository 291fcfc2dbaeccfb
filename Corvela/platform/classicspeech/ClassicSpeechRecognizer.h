#pragma once

#include "platform/classicspeech/ClassicSpeechTask.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace corvela {

// A classic speech recognizer for one locale: it runs buffer-fed requests that report
// growing partial transcriptions and one final transcription.
class ClassicSpeechRecognizer {
public:
    struct Options {
        bool reportPartialResults = true;
        bool requiresOnDeviceRecognition = false;
        bool addsPunctuation = true;
        QStringList contextualStrings;
    };

    struct Result {
        QString text;
        bool isFinal = false;
    };

    // Called on the recognizer's own thread with a result, or with none when the request
    // ended or failed (with the failure's description when it failed). After a final result
    // or a call without one, the handler is not called again.
    using Handler = std::function<void(std::optional<Result> result, std::optional<QString> error)>;

    virtual ~ClassicSpeechRecognizer() = default;

    [[nodiscard]] virtual bool supportsOnDeviceRecognition() const = 0;
    // Whether recognition that needs the network can run now.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // Starts a request; the handler may be called before this returns.
    [[nodiscard]] virtual std::shared_ptr<ClassicSpeechTask> startTask(Options options,
                                                                       Handler handler) = 0;
};

} // namespace corvela
