/*
 * Keeps the entries in a map, with one mutex around each operation. The two failure switches are
 * read under the same lock, so a change applies from the next operation on and leaves the stored
 * entries as they were.
 */
#include "platform/secrets/MemorySecretBackend.h"

namespace corvela {

std::optional<std::string> MemorySecretBackend::read(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (failing_) {
        return std::nullopt;
    }
    auto it = entries_.find(name);
    // An absent name gives an empty string, as none is kept for failure.
    return it == entries_.end() ? std::string() : it->second;
}

bool MemorySecretBackend::write(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    // The name check is made for writes alone; reading or erasing that name still works.
    if (failing_ || name == failingName_) {
        return false;
    }
    entries_[name] = value;
    return true;
}

bool MemorySecretBackend::erase(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (failing_) {
        return false;
    }
    entries_.erase(name);
    return true;
}

std::optional<std::map<std::string, std::string>> MemorySecretBackend::list() {
    std::lock_guard lock(mutex_);
    if (failing_) {
        return std::nullopt;
    }
    return entries_;
}

void MemorySecretBackend::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

void MemorySecretBackend::failWritesOf(const std::string& name) {
    std::lock_guard lock(mutex_);
    failingName_ = name;
}

std::map<std::string, std::string> MemorySecretBackend::entries() const {
    std::lock_guard lock(mutex_);
    // Ignores failing_, unlike list(), so the content can be inspected while the store is failing.
    return entries_;
}

} // namespace corvela
