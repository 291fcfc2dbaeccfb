/*
 * Keeps secrets in the desktop's Secret Service through libsecret's blocking calls. Each operation
 * first makes sure that the library is loaded, then registers a cancellable in running_ by means
 * of Running, calls libsecret with the service and account attributes, and turns a GError into
 * none or false. The mutex guards just the set, not the calls, so operations can overlap and
 * cancel() can reach them from another thread.
 */
#include "platform/secrets/LibsecretBackend.h"

#include "platform/desktop/AppIdentity.h"
#include "runtime/EngineLibrary.h"

#include <libsecret/secret.h>

#include <memory>

namespace corvela {
namespace {

constexpr const char* kService = AppIdentity::kAppId;

// Items are matched by their attributes alone, as DONT_MATCH_NAME leaves the schema's name out of
// the search. The null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema value = {
        LibsecretBackend::kSchemaName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &value;
}

// libsecret is opened on the first operation; without it every operation fails, as without a
// running Secret Service.
bool libraryLoaded() {
    // Tried once per process: a failed load stays failed until the next start.
    static const bool loaded = !pelnor::EngineLibrary::open(PELNOR_SECRET_LIBRARY);
    return loaded;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

} // namespace

// The cancellable of one operation, known to cancel() while the operation runs.
class LibsecretBackend::Running {
public:
    explicit Running(LibsecretBackend& backend)
        : backend_(backend), cancellable_(g_cancellable_new()) {
        std::lock_guard lock(backend_.mutex_);
        backend_.running_.insert(cancellable_);
    }
    // Leaves the set before dropping the reference, so that cancel() never meets a freed
    // cancellable.
    ~Running() {
        {
            std::lock_guard lock(backend_.mutex_);
            backend_.running_.erase(cancellable_);
        }
        g_object_unref(cancellable_);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    GCancellable* get() const { return cancellable_; }

private:
    LibsecretBackend& backend_;
    GCancellable* cancellable_;
};

void LibsecretBackend::cancel() {
    // Held through the loop, which keeps the registered cancellables alive. Operations that
    // register afterwards get a fresh one and are not affected.
    std::lock_guard lock(mutex_);
    for (GCancellable* cancellable : running_) {
        g_cancellable_cancel(cancellable);
    }
}

std::optional<std::string> LibsecretBackend::read(const std::string& name) {
    if (!libraryLoaded()) {
        return std::nullopt;
    }
    const Running running(*this);
    GError* raw = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), running.get(), &raw, "service", kService,
                                               "account", name.c_str(), nullptr);
    Error error(raw);
    if (error) {
        return std::nullopt;
    }
    // Null without an error means that no such entry exists, which callers must be able to tell
    // from a failed store.
    if (!value) {
        return std::string();
    }
    std::string text(value);
    // Frees with libsecret's own function, which also wipes the memory; the copy above has to come
    // first.
    secret_password_free(value);
    return text;
}

bool LibsecretBackend::write(const std::string& name, const std::string& value) {
    if (!libraryLoaded()) {
        return false;
    }
    const Running running(*this);
    GError* raw = nullptr;
    // The keyring's window lists items by label: the product's name comes first.
    const std::string label = std::string(AppIdentity::kProductName) + ": " + name;
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), running.get(), &raw,
        "service", kService, "account", name.c_str(), nullptr);
    Error error(raw);
    return stored && !error;
}

bool LibsecretBackend::erase(const std::string& name) {
    if (!libraryLoaded()) {
        return false;
    }
    const Running running(*this);
    GError* raw = nullptr;
    // The call's result tells whether something was removed and is ignored: an absent entry sets
    // no error, so erasing it succeeds.
    secret_password_clear_sync(schema(), running.get(), &raw, "service", kService, "account",
                               name.c_str(), nullptr);
    Error error(raw);
    return !error;
}

std::optional<std::map<std::string, std::string>> LibsecretBackend::list() {
    if (!libraryLoaded()) {
        return std::nullopt;
    }
    const Running running(*this);
    GError* raw = nullptr;
    // Searching by service without an account finds all the entries. Without SEARCH_ALL libsecret
    // would return one match; UNLOCK may prompt the user, and LOAD_SECRETS fetches the values
    // along with the items.
    GList* items = secret_password_search_sync(
        schema(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        running.get(), &raw, "service", kService, nullptr);
    Error error(raw);
    if (error) {
        return std::nullopt;
    }
    std::map<std::string, std::string> entries;
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<SecretRetrievable*>(node->data);
        GHashTable* attributes = secret_retrievable_get_attributes(item);
        const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
        GError* readRaw = nullptr;
        SecretValue* secret =
            secret_retrievable_retrieve_secret_sync(item, running.get(), &readRaw);
        // Owns the item's error so that it is freed on each round.
        Error readError(readRaw);
        if (account && secret) {
            if (const gchar* text = secret_value_get_text(secret)) {
                // Two items with the same account leave one entry, the later in the list.
                entries[account] = text;
            }
        }
        if (secret) {
            secret_value_unref(secret);
        }
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    // A listing cut short is no listing: the entries not yet read are not absent.
    if (g_cancellable_is_cancelled(running.get())) {
        return std::nullopt;
    }
    return entries;
}

} // namespace corvela
