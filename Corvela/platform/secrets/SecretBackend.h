#pragma once

#include <map>
#include <optional>
#include <string>

namespace corvela {

// Where the application's secrets live: named UTF-8 values in the user's credential store.
// A backend answers failure (none, false) when the store cannot be reached or refuses the
// operation; it never throws. Implementations may be called from any thread at once.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    // The value under `name`: none when the store failed, "" when there is no entry.
    virtual std::optional<std::string> read(const std::string& name) = 0;
    // Creates or replaces the entry; false when the store failed.
    virtual bool write(const std::string& name, const std::string& value) = 0;
    // Removes the entry; removing an absent entry succeeds.
    virtual bool erase(const std::string& name) = 0;
    // Every entry of the application; none when the store failed.
    virtual std::optional<std::map<std::string, std::string>> list() = 0;
    // Ends the operations under way as failed; a prompt they wait on is dismissed.
    virtual void cancel() = 0;
};

} // namespace corvela
