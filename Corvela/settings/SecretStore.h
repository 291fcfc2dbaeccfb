#pragma once

#include "platform/secrets/SecretBackend.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace corvela {

// The few secrets of the application: the API key of each language-model provider
// ("openai_api_key", "local_api_key", "api_key_<id>") and the Teams sign-in ("teams_account",
// "teams_user_id", "teams_token_issued", "teams_refresh_token"). They live only in the
// user's credential store (the Secret Service); nothing is ever written to a plain file, a
// settings file or a log. A stored value is never empty and never begins or ends with white
// space.
//
// On the first use of any operation in a process the plain secrets file of earlier versions
// is moved in (once; concurrent first uses wait for it): each non-blank member is stored and
// logged by name only, the file is deleted when every one of them was stored, and when at
// least one moved, `requestUpload` runs on the main thread.
//
// Every call reaches the credential store on the store's own thread, one at a time, and waits
// for it at most a time limit: `mainThread` on the application's main thread, where the
// store's unlock prompt must never hold the windows and the quit, `otherThreads` elsewhere.
// A call that is not answered in time fails as a refused one does (the empty value, false):
// if it had not begun it never runs, and if it had, it is cancelled and its prompt dismissed,
// so the entry stays as it was. prepare() lets a prompt come up with no caller waiting.
//
// Every member may be called from any thread; none throws. Destroying the store cancels what
// it still has to do.
class SecretStore {
public:
    struct TimeLimits {
        std::chrono::milliseconds mainThread{2'000};
        std::chrono::milliseconds otherThreads{120'000};
    };

    SecretStore(std::shared_ptr<SecretBackend> backend, QString legacyFilePath,
                std::function<void()> requestUpload);
    SecretStore(std::shared_ptr<SecretBackend> backend, QString legacyFilePath,
                std::function<void()> requestUpload, TimeLimits limits);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // Reaches the credential store once from a thread of its own, waiting as long as calls
    // off the main thread do: the store's unlock prompt then comes up at launch and is
    // answered while the program runs.
    void prepare();

    // $XDG_DATA_HOME/Pelnor/secrets.json, the file of earlier versions.
    static QString standardLegacyFilePath();

    // The entry's value; "" when there is none or the store cannot be read.
    QString value(const QString& name);

    // Stores `value` trimmed of white space; a value that is blank after trimming removes
    // the entry. True when the store holds exactly that afterwards (read back); false when
    // the credential store failed, in which case the entry is as it was. Callers that have
    // nothing to do on failure may ignore the result.
    bool setValue(const QString& name, const QString& value);

    // Every entry; empty when there is none or the store cannot be read.
    QMap<QString, QString> allEntries();

    // Whether the credential store answers at all; false means keys cannot be kept.
    bool available();

private:
    class Worker;

    void moveLegacyFile();
    bool store(const QString& name, const QString& value);
    // `operation` on the store's thread within the time limit; none when it failed to answer.
    template <class T> std::optional<T> call(std::function<T(SecretBackend&)> operation);

    std::shared_ptr<SecretBackend> backend_;
    QString legacyFilePath_;
    std::function<void()> requestUpload_;
    TimeLimits limits_;
    std::once_flag legacyMoved_;
    std::shared_ptr<Worker> worker_;
    std::thread preparing_;
};

} // namespace corvela
