/*
 * Makes the application's recognizers on demand over the platform objects, settings, clock and log
 * handed in once. Each call to speechAnalyzer(), classic() or precise() builds a new transcriber,
 * while the platform objects beneath are shared by all of them. The two language questions go
 * straight to the speech analyzer's platform, without making a transcriber.
 */
#include "session/StandardRecognizers.h"

#include "recognition/ClassicTranscriber.h"
#include "recognition/PreciseTranscriber.h"
#include "recognition/WhisperRecognizer.h"
#include "settings/Settings.h"

namespace corvela {

StandardRecognizers::StandardRecognizers(std::shared_ptr<SpeechAnalyzerPlatform> speechAnalyzer,
                                         std::shared_ptr<ClassicSpeechEngine> classicEngine,
                                         std::shared_ptr<Settings> settings,
                                         std::shared_ptr<pelnor::Clock> clock, pelnor::LogSink log)
    : speechAnalyzer_(std::move(speechAnalyzer)), classicEngine_(std::move(classicEngine)),
      settings_(std::move(settings)), clock_(std::move(clock)), log_(std::move(log)) {}

std::shared_ptr<Transcriber> StandardRecognizers::speechAnalyzer() {
    return std::make_shared<WhisperRecognizer>(speechAnalyzer_, clock_);
}

bool StandardRecognizers::speechAnalyzerSupports(const QString& language) {
    return WhisperRecognizer::isSupported(*speechAnalyzer_, language);
}

bool StandardRecognizers::speechAnalyzerInstalled(const QString& language) {
    return WhisperRecognizer::isInstalled(*speechAnalyzer_, language);
}

std::shared_ptr<Transcriber> StandardRecognizers::classic() {
    ClassicTranscriber::Settings switches;
    switches.logPartials = settings_->boolean(QStringLiteral("logPartials"));
    switches.nativeFormat = settings_->boolean(QStringLiteral("classicNativeFormat"));
    // The two switches above are fixed for this transcriber, while this one is looked up at each
    // call of the function. The weak pointer keeps the function from holding the settings alive;
    // once they are gone, the answer is false.
    std::weak_ptr<Settings> settings = settings_;
    switches.legacySpeechServer = [settings] {
        auto held = settings.lock();
        return held && held->boolean(QStringLiteral("legacySpeechServer"));
    };
    return std::make_shared<ClassicTranscriber>(classicEngine_, std::move(switches), log_, clock_);
}

std::shared_ptr<Transcriber> StandardRecognizers::precise(pelnor::LocalAsrConfig config) {
    // The config is all this recognizer gets: no settings, clock or log.
    return std::make_shared<PreciseTranscriber>(std::move(config));
}

} // namespace corvela
