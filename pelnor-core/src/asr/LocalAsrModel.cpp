/*
 * Turns utterances into text through the engine and recovers when a language or a decode looks
 * wrong. commit() drives the work: it calls recognize(), which may decode the same audio a second
 * time in another language, then turns success into an event and counts failures towards reload().
 * The seconds gathered per language by earlier utterances steer the check of later ones. A
 * successful reload() replaces the whole object, those seconds included.
 */
#include "asr/LocalAsrModel.h"

#include "runtime/Log.h"
#include "runtime/Utf8.h"

#include <algorithm>

namespace pelnor {

namespace {

constexpr float kSampleRate = 16000.0f;

float seconds_of(std::size_t samples) {
    return static_cast<float>(samples) / kSampleRate;
}

bool detect_mode(const LocalAsrConfig& config) {
    return !config.language || config.language->empty();
}

} // namespace

LocalAsrModel::LocalAsrModel(LocalAsrConfig config, std::unique_ptr<AsrEngine> engine,
                             AsrEngineLoader loader, std::shared_ptr<Clock> clock)
    : config_(std::move(config)), engine_(std::move(engine)), loader_(std::move(loader)),
      clock_(std::move(clock)) {}

CoreResult<LocalAsrModel> LocalAsrModel::load(const LocalAsrConfig& config, AsrEngineLoader loader,
                                              std::shared_ptr<Clock> clock) {
    auto engine = loader(config);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    return LocalAsrModel(config, std::move(*engine), std::move(loader), std::move(clock));
}

float LocalAsrModel::seconds_since(std::chrono::system_clock::time_point start) const {
    // The wall clock can be set back during a decode, so a negative span becomes 0.
    std::chrono::duration<float> elapsed = clock_->wall() - start;
    return std::max(elapsed.count(), 0.0f);
}

CoreResult<AsrText> LocalAsrModel::decode(const std::vector<float>& samples,
                                          const std::optional<std::string>& language) {
    auto raw = engine_->generate(samples, config_.context, language);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    return parse_asr_output(*raw, language);
}

CoreResult<AsrText> LocalAsrModel::transcribe(const std::vector<float>& samples) {
    return decode(samples, detect_mode(config_) ? std::nullopt : config_.language);
}

CoreResult<AsrText> LocalAsrModel::recognize(const std::vector<float>& samples, bool learn) {
    auto heard = transcribe(samples);
    // Errors, a fixed language, and results without text or language skip the check and teach
    // nothing.
    if (!heard || !detect_mode(config_) || heard->text.empty() || heard->language.empty()) {
        return heard;
    }
    const std::string& language = heard->language;
    const float secs = seconds_of(samples.size());
    auto known = languageSeconds_.find(language);
    // One of three grounds is enough: the language is expected, it has gathered 8 s, or the clip
    // lasts at least 4 s and no longer than speaking_time_secs gives for its text. A 3 s clip can
    // pass only on the first two.
    bool plausible =
        std::ranges::find(config_.expectedLanguages, language) != config_.expectedLanguages.end() ||
        (known != languageSeconds_.end() && known->second >= kKnownLanguageSecs) ||
        (secs >= kShortestJudgedSecs && secs <= speaking_time_secs(heard->text));
    if (plausible) {
        if (learn) {
            // Two accepted clips of 4 s bring a language to 8 s; from then on even a 1 s clip in
            // it is accepted.
            languageSeconds_[language] += secs;
        }
        return heard;
    }

    std::string usual;
    if (!languageSeconds_.empty()) {
        // On a tie the first key in map order wins, so English and German at 5 s each give
        // English.
        usual = std::ranges::max_element(languageSeconds_, {}, [](const auto& entry) {
                    return entry.second;
                })->first;
    } else if (!config_.expectedLanguages.empty()) {
        usual = config_.expectedLanguages.front();
    } else {
        return heard;
    }
    // Possible while the usual language is still below 8 s; decoding again would only force the
    // language already heard.
    if (usual == language) {
        return heard;
    }
    // This result is neither checked nor counted in languageSeconds_. If it fails, the call fails,
    // although the first decode gave a text.
    auto again = decode(samples, usual);
    if (!again) {
        return std::unexpected(again.error());
    }
    log_info("[asr] {:.1f}s heard as {}, decoded again as {}", secs, language, usual);
    return again;
}

void LocalAsrModel::append_committed(const AsrText& result, std::uint64_t sampleCount,
                                     std::uint64_t end, float secs, AsrEventList& events) const {
    if (result.text.empty()) {
        return;
    }
    // The test on start keeps the unsigned subtraction from wrapping: end 48000 with 16000 samples
    // starts at 32000, but end 8000 gives 0.
    events.push(AsrEvent::Committed{
        .text = result.text,
        .language = result.language,
        .start = end >= sampleCount ? end - sampleCount : 0,
        .end = end,
        .secs = secs,
    });
}

bool LocalAsrModel::commit(const std::vector<float>& samples, std::uint64_t end,
                           AsrEventList& events, const std::atomic<bool>& held) {
    const float secs = seconds_of(samples.size());
    const auto started = clock_->wall();
    auto result = recognize(samples, true);
    if (result) {
        failures_ = 0;
        float took = seconds_since(started);
        log_info("[asr] {:.1f}s audio -> {} chars in {:.2f}s", secs, char_count(result->text),
                 took);
        append_committed(*result, samples.size(), end, took, events);
        return true;
    }
    // A failure while held is not counted, so a hold cannot bring on a reload.
    if (held.load(std::memory_order_acquire)) {
        log_info("[asr] decode refused on hold, utterance kept: {}", result.error().display());
        return false;
    }
    ++failures_;
    log_warn("[asr] transcribe failed ({}): {}", failures_, result.error().display());
    // The first failure in a row leaves the utterance with the worker; the second goes on to
    // reload.
    if (failures_ < kFailuresBeforeReload) {
        return false;
    }

    // Whether the reload worked is not checked here: after a failed one the old engine gets this
    // last try. failures_ then stays at 2 or more, so the next counted failure reloads at once.
    reload(events);
    result = recognize(samples, true);
    if (!result) {
        events.push(AsrEvent::Error{result.error().display()});
        return true;
    }
    failures_ = 0;
    // The time runs from the first attempt, so it includes the failed decode and the reload.
    append_committed(*result, samples.size(), end, seconds_since(started), events);
    return true;
}

void LocalAsrModel::reload(AsrEventList& events) {
    LocalAsrConfig copy = config_;
    ++reloads_;
    if (reloads_ >= kReloadsBeforeCpu && copy.useGpu) {
        log_warn("[asr] model keeps failing on the GPU; reloading on the CPU");
        copy.useGpu = false;
    } else {
        log_warn("[asr] reloading the model after repeated failures");
    }
    events.push(AsrEvent::Loading{});
    auto fresh = load(copy, loader_, clock_);
    // The old engine is kept until the new one has loaded, so a failure here leaves the model
    // usable as before.
    if (!fresh) {
        log_warn("[asr] reload failed: {}", fresh.error().display());
        return;
    }
    // The old engine goes before the new one takes its place; the reload count carries over,
    // everything learned starts afresh.
    std::uint32_t reloads = reloads_;
    engine_.reset();
    *this = std::move(*fresh);
    reloads_ = reloads;
    log_info("[asr] model reloaded (gpu={})", config_.useGpu);
    events.push(AsrEvent::Ready{});
}

} // namespace pelnor
