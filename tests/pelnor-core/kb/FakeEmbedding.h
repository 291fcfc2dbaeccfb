/*
 * Stands in for the local and the API embedding source, so that tests can follow an embedding pass
 * without a model or a network. Both fakes hand their texts to an EmbedCalls, which records the
 * batch, runs the test's hook and answers at once with vectors made by axis_vector(). Tests set
 * its fields before a pass and read the recorded calls afterwards.
 */
#pragma once

#include "kb/ApiEmbedding.h"
#include "kb/LocalEmbedding.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelnor::kbtest {

// Deterministic unit vectors: one axis per known word, so that tests can tell which
// passage a query is closest to. Unknown text gets the last axis.
inline std::vector<float> axis_vector(const std::string& text,
                                      const std::vector<std::string>& words) {
    std::vector<float> v(words.size() + 1, 0.0f);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A plain substring test, so a text may match several words: "alpha beta" gets 1 on two
        // axes, and each becomes 1/√2 below.
        if (text.find(words[i]) != std::string::npos) {
            v[i] = 1.0f;
        }
    }
    float sum = 0;
    for (float x : v) {
        sum += x * x;
    }
    // Without a known word the sum is 0 and the division below would give NaN. The extra axis
    // keeps such a text a unit vector.
    if (sum == 0) {
        v.back() = 1.0f;
        return v;
    }
    for (float& x : v) {
        x /= std::sqrt(sum);
    }
    return v;
}

// Records every call; a test may make a call fail or run a hook inside it (while the
// knowledge base holds no lock, as during a real embedding).
struct EmbedCalls {
    std::mutex mutex;
    std::vector<std::vector<std::string>> batches;
    std::vector<EmbedKind> kinds;
    std::optional<std::size_t> failOnCall;      // 0-based
    std::function<void(std::size_t call)> hook; // runs before the call answers
    // The answer to this call, also counted from 0, has one vector too few.
    std::optional<std::size_t> wrongCountOnCall;
    // Five words make vectors of six components, so changing this list changes the width of every
    // answer.
    std::vector<std::string> words{"alpha", "beta", "gamma", "plan", "budget"};

    Future<std::vector<std::vector<float>>> answer(std::vector<std::string> texts, EmbedKind kind) {
        std::size_t call;
        {
            // Held only while recording. The hook runs after it is released and may therefore call
            // batch_sizes(), which takes the same mutex.
            std::lock_guard lock(mutex);
            // The number of a call is its place in batches, so clearing that list starts the count
            // again at 0.
            call = batches.size();
            batches.push_back(texts);
            kinds.push_back(kind);
        }
        if (hook) {
            hook(call);
        }
        if (failOnCall && *failOnCall == call) {
            return Future<std::vector<std::vector<float>>>::ready_with(
                std::unexpected(CoreError::internal("embedding: the model returned no vector")));
        }
        std::vector<std::vector<float>> out;
        for (const std::string& text : texts) {
            out.push_back(axis_vector(text, words));
        }
        if (wrongCountOnCall && *wrongCountOnCall == call) {
            out.pop_back();
        }
        return Future<std::vector<std::vector<float>>>::ready_with(std::move(out));
    }

    std::vector<std::size_t> batch_sizes() {
        std::lock_guard lock(mutex);
        std::vector<std::size_t> sizes;
        for (const auto& batch : batches) {
            sizes.push_back(batch.size());
        }
        return sizes;
    }
};

class FakeLocalEmbedding : public LocalEmbedding {
public:
    explicit FakeLocalEmbedding(std::string id = "bge-m3-q4_k_m") : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                  EmbedKind kind) override {
        return calls.answer(std::move(texts), kind);
    }
    EmbedCalls calls;

private:
    std::string id_;
};

class FakeApiEmbedding : public ApiEmbedding {
public:
    bool primary_available() const override { return available; }
    std::string provider() const override { return providerName; }
    Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                  std::string model) override {
        {
            // Released before answer() is called, which locks the same mutex again. A std::mutex
            // cannot be locked twice by one thread.
            std::lock_guard lock(calls.mutex);
            models.push_back(std::move(model));
        }
        // The API interface has no kind, so each of its calls is recorded as Passage.
        return calls.answer(std::move(texts), EmbedKind::Passage);
    }
    bool available = true;
    std::string providerName = "openai";
    std::vector<std::string> models;
    EmbedCalls calls;
};

} // namespace pelnor::kbtest
