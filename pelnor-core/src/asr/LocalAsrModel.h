#pragma once

#include "asr/AsrEngine.h"
#include "asr/AsrEventList.h"
#include "asr/AsrText.h"
#include "asr/LocalAsrConfig.h"
#include "runtime/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pelnor {

// What the recognizer's worker does with the model: decoding one utterance, checking its
// language in detect mode, and committing finished utterances with recovery (a reload after
// two consecutive failures, on the CPU from the second reload on). Owned and used by the
// worker thread only; it has no lock.
class LocalAsrModel {
public:
    static constexpr std::uint32_t kFailuresBeforeReload = 2;
    static constexpr std::uint32_t kReloadsBeforeCpu = 2;
    static constexpr float kShortestJudgedSecs = 4.0f;
    static constexpr float kKnownLanguageSecs = 8.0f;

    // Loads the engine for `config` through `loader`; its error comes back as it is.
    // `clock` times the decodes.
    [[nodiscard]] static CoreResult<LocalAsrModel>
    load(const LocalAsrConfig& config, AsrEngineLoader loader, std::shared_ptr<Clock> clock);

    // Decodes one piece of audio; a present `language` forces that language.
    [[nodiscard]] CoreResult<AsrText> decode(const std::vector<float>& samples,
                                             const std::optional<std::string>& language);

    // decode in the configured language, or detecting it. Used for partial results.
    [[nodiscard]] CoreResult<AsrText> transcribe(const std::vector<float>& samples);

    // transcribe, then in detect mode the language check: an implausible language is
    // decoded again in the language heard most. With `learn`, an accepted language gains
    // the utterance's seconds.
    [[nodiscard]] CoreResult<AsrText> recognize(const std::vector<float>& samples, bool learn);

    // Recognizes one finished utterance that ends at `end` in the sample stream and appends
    // its committed event. True when the utterance is done with (committed, empty, or given
    // up with an error event); false when the worker must keep it and try again later.
    bool commit(const std::vector<float>& samples, std::uint64_t end, AsrEventList& events,
                const std::atomic<bool>& held);

    LocalAsrConfig& config() { return config_; }
    const LocalAsrConfig& config() const { return config_; }
    const std::map<std::string, float>& language_seconds() const { return languageSeconds_; }
    std::uint32_t failures() const { return failures_; }
    std::uint32_t reloads() const { return reloads_; }

    // The partial schedule of the worker: the utterance length at the last partial decode,
    // and how long that decode took.
    std::uint64_t lastPartialEnd = 0;
    float lastPartialSecs = 0;

private:
    LocalAsrModel(LocalAsrConfig config, std::unique_ptr<AsrEngine> engine, AsrEngineLoader loader,
                  std::shared_ptr<Clock> clock);

    float seconds_since(std::chrono::system_clock::time_point start) const;
    void reload(AsrEventList& events);
    void append_committed(const AsrText& result, std::uint64_t sampleCount, std::uint64_t end,
                          float secs, AsrEventList& events) const;

    LocalAsrConfig config_;
    std::unique_ptr<AsrEngine> engine_;
    AsrEngineLoader loader_;
    std::shared_ptr<Clock> clock_;
    std::map<std::string, float> languageSeconds_;
    std::uint32_t failures_ = 0;
    std::uint32_t reloads_ = 0;
};

} // namespace pelnor
