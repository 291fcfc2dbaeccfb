// Fuzz target of the model hub's download headers: the input's first line is the status code,
// every further line a header line as the transfer hands it over ("Name: value"), split the
// way the hub's session splits them. The readers of the resume validator, the start and total
// of the body, the range's first byte and the wait before a retry must answer any of them.
#include "hub/http/HubHttp.h"
#include "hub/http/HubResponse.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace pelnor::speech;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "download headers fuzz: %s\n", what);
        std::abort();
    }
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    HubResponse response;
    std::size_t begin = 0;
    bool first = true;
    while (begin <= input.size()) {
        const std::size_t end = std::min(input.find('\n', begin), input.size());
        const std::string_view line = input.substr(begin, end - begin);
        if (first) {
            response.statusCode = std::atoi(std::string(line).c_str());
            first = false;
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            response.headers.emplace_back(lowered(trimmed(line.substr(0, colon))),
                                          trimmed(line.substr(colon + 1)));
        }
        begin = end + 1;
    }
    if (const auto length = response.header("content-length")) {
        response.expectedContentLength = std::atoll(length->c_str());
    }

    (void)DownloadUtils::resumeValidator(response);
    const auto start = DownloadUtils::responseStart(response, 1024);
    check(start.offset == 0 || start.offset == 1024, "a start other than 0 or the resume point");
    if (const auto firstByte = DownloadUtils::contentRangeStart(response)) {
        check(*firstByte >= 0, "a negative first byte");
    }
    if (const auto wait = DownloadUtils::retryAfter(response, 1.8e9)) {
        check(!std::isnan(*wait) && *wait >= 0, "a negative or NaN wait");
    }
    return 0;
}
