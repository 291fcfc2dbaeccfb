#pragma once

#include "asr/AsrEngine.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelnor::test {

// A recognizer engine whose answers a test scripts. The script outlives the engines made
// from it, so a test can change answers and read what was asked after the engine has gone
// into a model, and across reloads.
struct EngineScript {
    struct Call {
        std::size_t samples;
        std::string context;
        std::optional<std::string> language;
    };

    std::mutex mutex;
    // Answers in order; when empty, `fallback` answers.
    std::deque<CoreResult<std::string>> answers;
    CoreResult<std::string> fallback = std::string("language English<asr_text>hello");
    std::vector<Call> calls;
    // Runs inside every generate, before the answer (a clock to advance, a gate to wait on).
    std::function<void()> during;
    // Configurations the loader was asked to load, and the loads that should fail.
    std::vector<LocalAsrConfig> loads;
    std::deque<CoreResult<void>> loadResults;
    std::size_t alive = 0;
    std::function<void()> onDestroyed;

    void answer(CoreResult<std::string> result) {
        std::lock_guard lock(mutex);
        answers.push_back(std::move(result));
    }
    std::vector<Call> calls_made() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class ScriptedEngine final : public AsrEngine {
public:
    explicit ScriptedEngine(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {
        std::lock_guard lock(script_->mutex);
        ++script_->alive;
    }
    ~ScriptedEngine() override {
        std::function<void()> destroyed;
        {
            std::lock_guard lock(script_->mutex);
            --script_->alive;
            destroyed = script_->onDestroyed;
        }
        if (destroyed) {
            destroyed();
        }
    }

    CoreResult<std::string> generate(std::span<const float> samples, const std::string& context,
                                     const std::optional<std::string>& language) override {
        std::function<void()> during;
        {
            std::lock_guard lock(script_->mutex);
            script_->calls.push_back({samples.size(), context, language});
            during = script_->during;
        }
        if (during) {
            during();
        }
        std::lock_guard lock(script_->mutex);
        if (script_->answers.empty()) {
            return script_->fallback;
        }
        auto next = std::move(script_->answers.front());
        script_->answers.pop_front();
        return next;
    }

private:
    std::shared_ptr<EngineScript> script_;
};

// A loader that makes ScriptedEngines, records each configuration and fails where the
// script says.
inline AsrEngineLoader scripted_loader(std::shared_ptr<EngineScript> script) {
    return [script](const LocalAsrConfig& config) -> CoreResult<std::unique_ptr<AsrEngine>> {
        CoreResult<void> outcome;
        {
            std::lock_guard lock(script->mutex);
            script->loads.push_back(config);
            if (!script->loadResults.empty()) {
                outcome = script->loadResults.front();
                script->loadResults.pop_front();
            }
        }
        if (!outcome) {
            return std::unexpected(outcome.error());
        }
        return std::make_unique<ScriptedEngine>(script);
    };
}

} // namespace pelnor::test
