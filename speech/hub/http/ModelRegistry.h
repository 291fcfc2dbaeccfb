#pragma once

#include "hub/http/Url.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace pelnor::speech {

// Where the model hub is and how its addresses are built: the base address, the repository
// and revision overrides and the URL builders. Proxies are libcurl's own affair: it reads
// "http_proxy", "https_proxy" (either case), "all_proxy" and "no_proxy" itself. Every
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

// The built-in base address, the public model hub, used when no override and neither
// "REGISTRY_URL" nor "MODEL_REGISTRY_URL" is set.
inline constexpr std::string_view defaultBaseURL = "https://huggingface.co";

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

} // namespace ModelRegistry

} // namespace pelnor::speech
