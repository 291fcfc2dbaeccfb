#pragma once

#include "hub/http/Url.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace pelnor::speech {

// Where the model hub is and how its addresses are built: the base address, the repository
// and revision overrides, the URL builders and the proxies of the shared session. Every
// member may be called from any thread; the settings are guarded, and the environment is
// read afresh on each use.
namespace ModelRegistry {

// An address that does not form a valid URL: "Invalid URL construction: <text>".
class Error : public std::runtime_error {
public:
    explicit Error(std::string address);
    const std::string& address() const { return address_; }

private:
    std::string address_;
};

// The built-in base address, used when no override and neither "REGISTRY_URL" nor
// "MODEL_REGISTRY_URL" is set. A deployment setting.
inline constexpr std::string_view defaultBaseURL = "https://hub.pelnor.invalid";

// The override when set, else "REGISTRY_URL", else "MODEL_REGISTRY_URL" (empty values count),
// else the built-in address; used unchanged, a trailing "/" included.
std::string baseURL();
// Sets the override; nothing removes it again.
void setBaseURL(std::string url);

// Repository identifier prefix -> replacement prefix.
std::map<std::string, std::string> repoOverrides();
void setRepoOverrides(std::map<std::string, std::string> overrides);
// Repository identifier prefix -> revision.
std::map<std::string, std::string> revisionOverrides();
void setRevisionOverrides(std::map<std::string, std::string> overrides);

// The identifier after the repository overrides: the first key (in ascending order) that
// equals it or is followed in it by "/" replaces that prefix.
std::string mappedRepo(const std::string& repository);
// The revision of the first matching revision override, else `fallback`.
std::string effectiveRevision(const std::string& repository, const std::string& fallback);

// base "/" repo "/resolve/" revision "/" path; throws Error when that is not a URL.
Url resolve(const std::string& repository, const std::string& path, const std::string& revision);
// base "/api/models/" repo "/" path; throws Error.
Url apiModels(const std::string& repository, const std::string& path);
// base "/api/datasets/" dataset "/" path; throws Error.
Url apiDatasets(const std::string& dataset, const std::string& path);
// base "/datasets/" dataset "/resolve/" revision "/" path; throws Error.
Url resolveDataset(const std::string& dataset, const std::string& path,
                   const std::string& revision);
// base "/datasets/" dataset "/resolve/" revision, as text; never fails.
std::string resolveDatasetBase(const std::string& dataset, const std::string& revision);

// One proxy of the shared session: host and port only, credentials never kept.
struct ProxyEntry {
    std::string host;
    int port = 0;
    bool operator==(const ProxyEntry&) const = default;
};

struct ProxySettings {
    std::optional<ProxyEntry> https;
    std::optional<ProxyEntry> http;
    bool operator==(const ProxySettings&) const = default;
};

// The proxies of "https_proxy" and "http_proxy" (lower case only), each a URL with a host and
// a port; none when neither gives one. Each valid value is logged ("Configured HTTPS proxy:
// host:port"), each invalid one warned about with any user name and password left out.
std::optional<ProxySettings> proxyConfiguration();

} // namespace ModelRegistry

} // namespace pelnor::speech
