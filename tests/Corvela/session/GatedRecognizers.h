#pragma once

#include "session/RecognizerFactory.h"

#include "runtime/Future.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace corvela::test {

// A recognizer at the platform edge whose start and stop the test lets through: start()
// waits until open() (or fails with the given error), stop() until releaseStop() when held.
class GatedTranscriber final : public Transcriber {
public:
    explicit GatedTranscriber(QString kind) : kind(std::move(kind)) {}

    std::shared_ptr<TranscriptEventStream> events() const override { return stream_; }
    QCoro::Task<std::expected<void, TranscriberError>> start(QString language,
                                                             QStringList hints) override;
    void feed(const std::shared_ptr<const PcmBuffer>&, std::span<const float> samples) override;
    QCoro::Task<> stop() override;

    // Lets the start through: successfully, or failing with `error`.
    void open(std::optional<QString> error = std::nullopt);
    void holdStop() { stopHeld_ = true; }
    void releaseStop();
    // Lets every start and stop still waiting through, so that nothing stays suspended.
    void release();

    const QString kind;
    QString language;
    QStringList hints;
    std::size_t fedSamples = 0;
    bool started = false;
    bool stopped = false;

private:
    std::shared_ptr<TranscriptEventStream> stream_ = std::make_shared<TranscriptEventStream>();
    pelnor::Promise<std::optional<QString>> opened_;
    pelnor::Promise<void> stopDone_;
    bool stopHeld_ = false;
    bool wasOpened_ = false;
    bool wasFinished_ = false;
};

// Makes gated recognizers and keeps every one it made, in order.
class GatedRecognizers final : public RecognizerFactory {
public:
    std::shared_ptr<Transcriber> speechAnalyzer() override { return make("speechAnalyzer"); }
    bool speechAnalyzerSupports(const QString& language) override {
        return analyzerLanguages.contains(language);
    }
    bool speechAnalyzerInstalled(const QString& language) override {
        return analyzerInstalled.contains(language);
    }
    std::shared_ptr<Transcriber> classic() override { return make("classic"); }
    std::shared_ptr<Transcriber> precise(pelnor::LocalAsrConfig) override {
        return make("precise");
    }

    void releaseAll() {
        for (const auto& transcriber : made) {
            transcriber->release();
        }
    }

    QStringList analyzerLanguages{QStringLiteral("en-US")};
    QStringList analyzerInstalled{QStringLiteral("en-US")};
    std::vector<std::shared_ptr<GatedTranscriber>> made;

private:
    std::shared_ptr<Transcriber> make(const char* kind) {
        made.push_back(std::make_shared<GatedTranscriber>(QString::fromLatin1(kind)));
        return made.back();
    }
};

} // namespace corvela::test
