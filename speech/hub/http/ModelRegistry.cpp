/*
 * Builds model hub addresses from a base address and prefix overrides. The setters replace whole
 * values under one mutex, and the getters return copies, so lookups run on a snapshot without
 * holding the lock. Model addresses pass through the repository overrides, dataset addresses do
 * not, and the revision is taken as given: a caller who wants the revision overrides applied calls
 * effectiveRevision first.
 */
#include "hub/http/ModelRegistry.h"

#include <cstdlib>
#include <mutex>

namespace pelnor::speech::ModelRegistry {

namespace {

struct Settings {
    std::mutex mutex;
    std::optional<std::string> baseOverride;
    std::map<std::string, std::string> repoOverrides;
    std::map<std::string, std::string> revisionOverrides;
};

Settings& settings() {
    // Never deleted, so the settings and their mutex remain valid during static destruction.
    static Settings* const shared = new Settings();
    return *shared;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// The first key of `map` (ascending) that equals `id` or is followed in it by "/".
const std::pair<const std::string, std::string>*
firstMatch(const std::map<std::string, std::string>& map, const std::string& id) {
    // Ascending order puts a shorter prefix first: with the keys "org" and "org/model", the
    // identifier "org/model" matches "org".
    for (const auto& entry : map) {
        const std::string& key = entry.first;
        // The "/" test limits a match to whole path segments, so "org" matches "org/model" but not
        // "organic/model".
        if (id == key || (id.size() > key.size() && id.starts_with(key) && id[key.size()] == '/')) {
            return &entry;
        }
    }
    return nullptr;
}

// The common exit of the builders that return a Url; the error carries the full text that failed
// to parse.
Url url(const std::string& text) {
    auto parsed = Url::parse(text);
    if (!parsed) {
        throw Error(text);
    }
    return *parsed;
}

} // namespace

// The base class is initialised before the member, so the message is built before the address is
// moved away.
Error::Error(std::string address)
    : std::runtime_error("Invalid URL construction: " + address), address_(std::move(address)) {}

std::string baseURL() {
    {
        auto& s = settings();
        std::lock_guard lock(s.mutex);
        // Tests for presence, not content, so an empty override still hides the environment.
        if (s.baseOverride) {
            return *s.baseOverride;
        }
    }
    if (auto value = environment("REGISTRY_URL")) {
        return *value;
    }
    if (auto value = environment("MODEL_REGISTRY_URL")) {
        return *value;
    }
    return std::string(defaultBaseURL);
}

void setBaseURL(std::string url) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.baseOverride = std::move(url);
}

std::map<std::string, std::string> repoOverrides() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.repoOverrides;
}

void setRepoOverrides(std::map<std::string, std::string> overrides) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.repoOverrides = std::move(overrides);
}

std::map<std::string, std::string> revisionOverrides() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.revisionOverrides;
}

void setRevisionOverrides(std::map<std::string, std::string> overrides) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.revisionOverrides = std::move(overrides);
}

std::string mappedRepo(const std::string& repository) {
    // The local copy must outlive the match, which points into it.
    auto overrides = repoOverrides();
    if (const auto* match = firstMatch(overrides, repository)) {
        // Swaps the prefix and keeps the rest: with "org" mapped to "mirror", "org/model" becomes
        // "mirror" plus "/model".
        return match->second + repository.substr(match->first.size());
    }
    return repository;
}

std::string effectiveRevision(const std::string& repository, const std::string& fallback) {
    // Matches the identifier as passed in, so keys are compared with the name before mappedRepo
    // unless the caller has mapped it already.
    auto overrides = revisionOverrides();
    if (const auto* match = firstMatch(overrides, repository)) {
        return match->second;
    }
    return fallback;
}

Url resolve(const std::string& repository, const std::string& path, const std::string& revision) {
    return url(baseURL() + "/" + mappedRepo(repository) + "/resolve/" + revision + "/" + path);
}

Url apiModels(const std::string& repository, const std::string& path) {
    return url(baseURL() + "/api/models/" + mappedRepo(repository) + "/" + path);
}

Url apiDatasets(const std::string& dataset, const std::string& path) {
    return url(baseURL() + "/api/datasets/" + dataset + "/" + path);
}

Url resolveDataset(const std::string& dataset, const std::string& path,
                   const std::string& revision) {
    return url(baseURL() + "/datasets/" + dataset + "/resolve/" + revision + "/" + path);
}

std::string resolveDatasetBase(const std::string& dataset, const std::string& revision) {
    // Plain text without a parse, which is why this one cannot throw Error.
    return baseURL() + "/datasets/" + dataset + "/resolve/" + revision;
}

} // namespace pelnor::speech::ModelRegistry
