#pragma once

#include "platform/speechanalyzer/SpeechAnalyzerPlatform.h"

#include <mutex>
#include <optional>
#include <vector>

namespace corvela {

// A speech analyzer driven by the test: it records every transcriber, asset request and
// analyzer it makes with what they were asked, and answers as its public fields say. The
// test publishes results through a transcriber's results() stream. Any thread.
class FakeSpeechAnalyzerPlatform final : public SpeechAnalyzerPlatform {
public:
    class Transcriber final : public SpeechTranscriber {
    public:
        Transcriber(QString locale, Options options)
            : locale_(std::move(locale)), options_(options) {}
        QString locale() const override { return locale_; }
        Options options() const override { return options_; }
        std::shared_ptr<TranscriptionResultStream> results() const override { return results_; }

    private:
        QString locale_;
        Options options_;
        std::shared_ptr<TranscriptionResultStream> results_ =
            std::make_shared<TranscriptionResultStream>();
    };

    class AssetRequest final : public AssetInstallationRequest {
    public:
        explicit AssetRequest(FakeSpeechAnalyzerPlatform& platform) : platform_(platform) {}
        pelnor::Future<void, QString> downloadAndInstall() override;
        pelnor::Future<void, QString> reachable() override;
        int approxMB() const override { return 148; }

    private:
        FakeSpeechAnalyzerPlatform& platform_;
    };

    class Analyzer final : public SpeechAnalyzer {
    public:
        Analyzer(FakeSpeechAnalyzerPlatform& platform, std::shared_ptr<Transcriber> transcriber)
            : transcriber(std::move(transcriber)), platform_(platform) {}

        pelnor::Future<void, QString> setContext(QStringList contextualStrings) override;
        pelnor::Future<std::optional<AnalyzerAudioFormat>, QString>
        bestAvailableAudioFormat() override;
        pelnor::Future<void, QString> start(std::shared_ptr<AnalyzerInputStream> input) override;
        pelnor::Future<void, QString> finalizeAndFinishThroughEndOfInput() override;
        pelnor::Future<void, QString> cancelAndFinishNow() override;

        // Ends a finalization that was left pending (finalizeAnswers false): the results end
        // and the finalization is done.
        void completeFinalize();

        const std::shared_ptr<Transcriber> transcriber;
        // Set by the calls; read them once the recognizer's call returned.
        std::optional<QStringList> context;
        std::shared_ptr<AnalyzerInputStream> input;
        bool finalized = false;
        bool cancelled = false;

    private:
        FakeSpeechAnalyzerPlatform& platform_;
        pelnor::Promise<void, QString> finalize_;
    };

    QStringList supportedLocales() override;
    QStringList installedLocales() override;
    std::shared_ptr<SpeechTranscriber> makeTranscriber(const QString& locale,
                                                       SpeechTranscriber::Options options) override;
    pelnor::Future<std::shared_ptr<AssetInstallationRequest>, QString>
    assetInstallationRequest(std::shared_ptr<SpeechTranscriber> transcriber) override;
    std::shared_ptr<SpeechAnalyzer>
    makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) override;

    std::vector<std::shared_ptr<Transcriber>> transcribers() const;
    std::vector<std::shared_ptr<Analyzer>> analyzers() const;
    int downloads() const;

    // The answers; set them before the recognizer starts.
    QStringList supported{"en-US", "zh-CN"};
    QStringList installed{"en-US"};
    bool assetsMissing = false;
    std::optional<QString> assetRequestError;
    std::optional<QString> downloadError;
    // Why the assets cannot be fetched now; none: they can.
    std::optional<QString> unreachable;
    std::optional<QString> contextError;
    std::optional<AnalyzerAudioFormat> format = AnalyzerAudioFormat{};
    std::optional<QString> startError;
    // When false, a finalization waits for completeFinalize().
    bool finalizeAnswers = true;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Transcriber>> transcribers_;
    std::vector<std::shared_ptr<Analyzer>> analyzers_;
    int downloads_ = 0;
};

} // namespace corvela
