/*
 * Answers a speech recognizer's calls with ready futures built from the platform's public fields,
 * except for a finalization, which the test can leave pending. The transcribers and analyzers it
 * hands out are also kept in lists, so the test can reach the same objects. The mutex guards these
 * lists and the download count; it does not protect changes to the answer fields during a run.
 */
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"

namespace corvela {

using VoidFuture = pelnor::Future<void, QString>;

namespace {

VoidFuture answer(const std::optional<QString>& error) {
    if (error) {
        return VoidFuture::ready_with(std::unexpected(*error));
    }
    return VoidFuture::ready_with({});
}

} // namespace

VoidFuture FakeSpeechAnalyzerPlatform::AssetRequest::downloadAndInstall() {
    std::lock_guard lock(platform_.mutex_);
    // Counted even when the download fails, so downloads() gives attempts.
    ++platform_.downloads_;
    return answer(platform_.downloadError);
}

VoidFuture FakeSpeechAnalyzerPlatform::AssetRequest::reachable() {
    std::lock_guard lock(platform_.mutex_);
    return answer(platform_.unreachable);
}

VoidFuture FakeSpeechAnalyzerPlatform::Analyzer::setContext(QStringList contextualStrings) {
    context = std::move(contextualStrings);
    return answer(platform_.contextError);
}

pelnor::Future<std::optional<AnalyzerAudioFormat>, QString>
FakeSpeechAnalyzerPlatform::Analyzer::bestAvailableAudioFormat() {
    return pelnor::Future<std::optional<AnalyzerAudioFormat>, QString>::ready_with(
        platform_.format);
}

VoidFuture
FakeSpeechAnalyzerPlatform::Analyzer::start(std::shared_ptr<AnalyzerInputStream> stream) {
    // Stored before the answer, so the test can see the stream even if startError makes the start
    // fail.
    input = std::move(stream);
    return answer(platform_.startError);
}

VoidFuture FakeSpeechAnalyzerPlatform::Analyzer::finalizeAndFinishThroughEndOfInput() {
    finalized = true;
    // With finalizeAnswers set, the promise is fulfilled before its future is taken, so the caller
    // need not wait; otherwise the future stays pending until the test calls completeFinalize().
    if (platform_.finalizeAnswers) {
        completeFinalize();
    }
    return finalize_.future();
}

void FakeSpeechAnalyzerPlatform::Analyzer::completeFinalize() {
    // The results end first, so that whoever waits for the finalization finds the result stream
    // already finished.
    transcriber->results()->finish();
    finalize_.set({});
}

VoidFuture FakeSpeechAnalyzerPlatform::Analyzer::cancelAndFinishNow() {
    cancelled = true;
    transcriber->results()->finish();
    return answer(std::nullopt);
}

QStringList FakeSpeechAnalyzerPlatform::supportedLocales() {
    return supported;
}

QStringList FakeSpeechAnalyzerPlatform::installedLocales() {
    return installed;
}

std::shared_ptr<SpeechTranscriber>
FakeSpeechAnalyzerPlatform::makeTranscriber(const QString& locale,
                                            SpeechTranscriber::Options options) {
    auto made = std::make_shared<Transcriber>(locale, options);
    std::lock_guard lock(mutex_);
    transcribers_.push_back(made);
    return made;
}

pelnor::Future<std::shared_ptr<AssetInstallationRequest>, QString>
FakeSpeechAnalyzerPlatform::assetInstallationRequest(std::shared_ptr<SpeechTranscriber>) {
    using Answer = pelnor::Future<std::shared_ptr<AssetInstallationRequest>, QString>;
    if (assetRequestError) {
        return Answer::ready_with(std::unexpected(*assetRequestError));
    }
    // A null request is a successful answer: no assets are missing. A real request holds a
    // reference to this platform, which must therefore outlive it.
    return Answer::ready_with(assetsMissing ? std::make_shared<AssetRequest>(*this) : nullptr);
}

std::shared_ptr<SpeechAnalyzer>
FakeSpeechAnalyzerPlatform::makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) {
    // The cast is unchecked, so the transcriber must be one that this class made in
    // makeTranscriber().
    auto made =
        std::make_shared<Analyzer>(*this, std::static_pointer_cast<Transcriber>(transcriber));
    std::lock_guard lock(mutex_);
    analyzers_.push_back(made);
    return made;
}

std::vector<std::shared_ptr<FakeSpeechAnalyzerPlatform::Transcriber>>
FakeSpeechAnalyzerPlatform::transcribers() const {
    std::lock_guard lock(mutex_);
    return transcribers_;
}

std::vector<std::shared_ptr<FakeSpeechAnalyzerPlatform::Analyzer>>
FakeSpeechAnalyzerPlatform::analyzers() const {
    std::lock_guard lock(mutex_);
    return analyzers_;
}

int FakeSpeechAnalyzerPlatform::downloads() const {
    std::lock_guard lock(mutex_);
    return downloads_;
}

} // namespace corvela
