/*
 * Changes variables of the process environment and undoes the changes on destruction. Each change
 * first notes the old value in a list, which the destructor replays backwards. The environment
 * belongs to the whole process, so no other thread may read it while an object is changing or
 * restoring it.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pelnor::speech::test {

// Sets or clears environment variables for one test and puts the old values back after it.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        // Newest first, because a name can be noted twice: if A was 1 and is set to 2 and then 3,
        // the list holds 1 and 2, and the restore must end on 1.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

    ScopedEnv& set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }

    ScopedEnv& unset(const std::string& name) {
        remember(name);
        unsetenv(name.c_str());
        return *this;
    }

    // Clears every variable that routes hub requests or carries its token.
    ScopedEnv& clearHubVariables() {
        for (const char* name :
             {"REGISTRY_URL", "MODEL_REGISTRY_URL", "https_proxy", "http_proxy", "HTTPS_PROXY",
              "HTTP_PROXY", "ALL_PROXY", "all_proxy", "no_proxy", "NO_PROXY", "HF_TOKEN",
              "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
            unset(name);
        }
        return *this;
    }

private:
    void remember(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        // The text is copied because a later setenv may invalidate getenv's pointer; nullopt keeps
        // an unset variable apart from an empty one.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace pelnor::speech::test
