#pragma once

#include "platform/secrets/SecretBackend.h"

#include <mutex>
#include <set>

using GCancellable = struct _GCancellable;

namespace corvela {

// The Secret Service of the desktop (GNOME Keyring, KWallet and others) through libsecret.
// Each entry is one item of the default collection of the schema kSchemaName, with the
// attributes service (the application id) and account (the entry name), labelled
// "Corvela: <name>". Without a running Secret Service every operation fails; nothing falls
// back to a file. Each operation runs with a cancellable of its own, which cancel() fires: a
// prompt it waits on is dismissed.
class LibsecretBackend final : public SecretBackend {
public:
    static constexpr char kSchemaName[] = "org.pelnor.Corvela.Secret";

    std::optional<std::string> read(const std::string& name) override;
    bool write(const std::string& name, const std::string& value) override;
    bool erase(const std::string& name) override;
    std::optional<std::map<std::string, std::string>> list() override;
    void cancel() override;

private:
    class Running;

    std::mutex mutex_;
    std::set<GCancellable*> running_;
};

} // namespace corvela
