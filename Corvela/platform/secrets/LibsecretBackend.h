#pragma once

#include "platform/secrets/SecretBackend.h"

namespace corvela {

// The Secret Service of the desktop (GNOME Keyring, KWallet and others) through libsecret.
// Each entry is one item of the default collection with the attributes service
// "com.ostrel.pelnor" and account the entry name, labelled "Pelnor: <name>". Without a
// running Secret Service every operation fails; nothing falls back to a file.
class LibsecretBackend final : public SecretBackend {
public:
    std::optional<std::string> read(const std::string& name) override;
    bool write(const std::string& name, const std::string& value) override;
    bool erase(const std::string& name) override;
    std::optional<std::map<std::string, std::string>> list() override;
};

} // namespace corvela
