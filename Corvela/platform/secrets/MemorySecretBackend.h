#pragma once

#include "platform/secrets/SecretBackend.h"

#include <mutex>

namespace corvela {

// A credential store in memory, for tests and for the runs that keep apart from the user's.
// `failing` makes every operation fail, as a store that cannot be reached does; `failWritesOf`
// makes writes of one name fail.
class MemorySecretBackend final : public SecretBackend {
public:
    std::optional<std::string> read(const std::string& name) override;
    bool write(const std::string& name, const std::string& value) override;
    bool erase(const std::string& name) override;
    std::optional<std::map<std::string, std::string>> list() override;
    void cancel() override {}

    void setFailing(bool failing);
    void failWritesOf(const std::string& name);
    std::map<std::string, std::string> entries() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> entries_;
    bool failing_ = false;
    std::string failingName_;
};

} // namespace corvela
