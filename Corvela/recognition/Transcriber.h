#pragma once

#include "platform/sound/PcmBuffer.h"
#include "recognition/TranscriberError.h"
#include "recognition/TranscriptEventStream.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corvela {

// A speech recognizer: the on-device analyzer, the classic recognizer and the precise local
// recognizer implement it. Held by shared pointer. Calling order: start() once, any number of
// feed() calls, stop() once; an instance is not started again.
class Transcriber {
public:
    virtual ~Transcriber() = default;

    // The event stream, made with the recognizer; finished by stop().
    [[nodiscard]] virtual std::shared_ptr<TranscriptEventStream> events() const = 0;

    // Loads and starts recognition. `language` is the recognition language code (empty for
    // the user's locale), `hotwords` the words recognition should favour. Awaited on the main
    // thread.
    [[nodiscard]] virtual QCoro::Task<std::expected<void, TranscriberError>>
    start(QString language, QStringList hotwords) = 0;

    // One captured buffer in the capture's own format and the same audio as 16 kHz mono
    // samples. Called on the capture thread, or on the main thread while the transcriber box
    // replays, one call at a time; never blocks.
    virtual void feed(const std::shared_ptr<const PcmBuffer>& buffer,
                      std::span<const float> samples) = 0;

    // Ends recognition, emits what is pending and finishes the event stream.
    virtual QCoro::Task<> stop() = 0;

    // The same at the end of a file rather than of a live session: the recognizer may take
    // the time it needs to deliver what it still holds. stop() unless a recognizer bounds
    // its stop for a live session; a stop() called while it waits makes it end soon.
    virtual QCoro::Task<> finish() { return stop(); }

    // Recognizes one clip of 16 kHz samples apart from the live stream; none by default.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>>
    transcribe(std::vector<float> samples);

    // Seconds of processing per second of audio for the last measured stretch; none by default.
    [[nodiscard]] virtual std::optional<double> realTimeFactor() const { return std::nullopt; }
};

} // namespace corvela
