#pragma once

#include "platform/speechanalyzer/AnalyzerAudioFormat.h"
#include "platform/speechanalyzer/AnalyzerInputStream.h"
#include "runtime/Future.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvela {

// An analyzer session with its one transcription module: it reads audio from an input
// stream and publishes the module's results. Calling order: setContext and
// bestAvailableAudioFormat at any time, start once, then one of the two endings. Failures
// come back as descriptions. Any thread; the work runs on the analyzer's own threads.
class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;

    // Words the transcription should favour, in order.
    [[nodiscard]] virtual pelnor::Future<void, QString>
    setContext(QStringList contextualStrings) = 0;

    // The best format the module takes, or none when any format will do.
    [[nodiscard]] virtual pelnor::Future<std::optional<AnalyzerAudioFormat>, QString>
    bestAvailableAudioFormat() = 0;

    // Starts analysing the stream; done once the session runs.
    [[nodiscard]] virtual pelnor::Future<void, QString>
    start(std::shared_ptr<AnalyzerInputStream> input) = 0;

    // Analyses everything up to the end of the (finished) input, publishes the last results
    // and ends the results.
    [[nodiscard]] virtual pelnor::Future<void, QString> finalizeAndFinishThroughEndOfInput() = 0;

    // Stops at once: input not yet analysed is dropped and the results end.
    [[nodiscard]] virtual pelnor::Future<void, QString> cancelAndFinishNow() = 0;
};

} // namespace corvela
