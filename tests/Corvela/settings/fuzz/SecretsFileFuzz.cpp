// Fuzz target of the secrets file of earlier versions: any bytes are the file found at the
// first start. A JSON object of texts moves into the credential store entry by entry (each
// value trimmed, blank ones left out) and the file goes; anything else stores nothing and
// the file stays as it is.
#include "platform/secrets/MemorySecretBackend.h"
#include "settings/SecretStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::MemorySecretBackend;
using corvela::SecretStore;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "secrets file fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("secrets.json"));
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the file");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    file.write(bytes);
    file.close();

    auto backend = std::make_shared<MemorySecretBackend>();
    {
        SecretStore store(backend, path, {});
        (void)store.allEntries();
    }
    const std::map<std::string, std::string> stored = backend->entries();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject members = document.object();
    const bool texts = document.isObject() && std::ranges::all_of(members, [](const auto& value) {
                           return value.isString();
                       });
    if (!texts) {
        check(stored.empty(), "entries taken from a file that is no object of texts");
        check(QFile::exists(path), "a file that was not moved is gone");
        return 0;
    }
    // Keyed as the credential store keys them (names that are not valid UTF-16 may meet). The
    // stand-in store refuses an entry without a name, as a failing store would: the file
    // then stays for the next start.
    std::map<std::string, std::string> expected;
    bool refused = false;
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (const QString value = it.value().toString().trimmed(); !value.isEmpty()) {
            if (it.key().isEmpty()) {
                refused = true;
            } else {
                expected[it.key().toStdString()] = value.toStdString();
            }
        }
    }
    check(stored == expected, "the entries are not the file's, trimmed");
    check(QFile::exists(path) == refused,
          "the file stays though every entry moved, or goes though one did not");
    return 0;
}
