/*
 * Loads libcurl and runs its global set-up once per process; the function-local static keeps the
 * first outcome, so a failure is returned again on later calls without another try.
 */
#include "llm/CurlLibrary.h"

#include "runtime/EngineLibrary.h"

#include <curl/curl.h>

namespace pelnor::llm::CurlLibrary {

std::optional<std::string> open() {
    static const std::optional<std::string> failure = []() -> std::optional<std::string> {
        if (auto error = EngineLibrary::open(PELNOR_CURL_LIBRARY)) {
            return error;
        }
        if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            return std::string(curl_easy_strerror(code));
        }
        return std::nullopt;
    }();
    return failure;
}

} // namespace pelnor::llm::CurlLibrary
