#pragma once

#include "platform/classicspeech/ClassicSpeechTask.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

    // One word of a result and where it was heard: seconds from the request's first sample.
    struct Segment {
        QString text;
        double start = 0;
        double end = 0;
        bool operator==(const Segment&) const = default;
    };

    struct Result {
        QString text;
        bool isFinal = false;
        // The words of `text` in order with their times; empty when the engine gives none.
        std::vector<Segment> segments;
        // A partial result that ends where the recognizer just closed an utterance at a pause:
        // its text extends the request's earlier texts, none of its words will change, and the
        // request's later texts start with it.
        bool closesUtterance = false;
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
