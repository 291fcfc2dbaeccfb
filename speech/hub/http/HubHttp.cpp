/*
 * Holds the rules for talking to the hub over HTTP: which requests carry the token, which bodies
 * and files are refused as error pages, and how resume and retry headers are read. The functions
 * keep no state between calls apart from a cached locale. The header readers return an empty
 * optional for a value they cannot use, while the request and content checks throw a
 * DownloadError. responseStart() and contentRangeStart() read the same Content-Range header for
 * different ends of it: the total and the first byte.
 */
#include "hub/http/HubHttp.h"

#include "hub/download/DownloadError.h"
#include "hub/http/ModelRegistry.h"
#include "llm/CurlLibrary.h"
#include "llm/EndpointUrl.h"

#include <curl/curl.h>

#include <unicode/unistr.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <locale.h>
#include <strings.h>
#include <system_error>

namespace pelnor::speech::DownloadUtils {

namespace {

// Changes ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool isWhite(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 ||
           c == 0xA0 || c == 0x2028 || c == 0x2029;
}

// Decodes UTF-8, strictly (none on an invalid sequence) or replacing invalid sequences.
std::optional<icu::UnicodeString> decode(std::string_view bytes, bool strict) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    if (strict) {
        // ICU replaces invalid input with U+FFFD; a replacement not present in the input means
        // the input was invalid.
        std::string back;
        text.toUTF8String(back);
        if (back != bytes) {
            return std::nullopt;
        }
    }
    return text;
}

icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    int32_t start = 0, end = text.length();
    while (start < end && isWhite(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        int32_t previous = text.moveIndex32(end, -1);
        if (!isWhite(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The first `count` characters (code points) of a text.
std::string firstCharacters(const icu::UnicodeString& text, int32_t count) {
    // Counts code points rather than UTF-16 units, so a surrogate pair is not cut in half;
    // moveIndex32() stops at the end of a shorter text.
    int32_t end = text.moveIndex32(0, count);
    return utf8(icu::UnicodeString(text, 0, end));
}

bool startsLikeHTML(const std::string& lowered) {
    return lowered.starts_with("<!doctype html") || lowered.starts_with("<html") ||
           lowered.starts_with("<?xml");
}

std::optional<double> strtodWhole(const std::string& text) {
    // strtod skips leading white space, so it is refused beforehand. The whole text must be a
    // number: "120" gives 120, "120s" gives none.
    if (text.empty() || isWhite(static_cast<unsigned char>(text.front()))) {
        return std::nullopt;
    }
    // Created once and kept, so that the decimal point is "." whatever locale the process has set.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    double value = strtod_l(text.c_str(), &end, cLocale);
    if (end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// An HTTP date in any of the three forms HTTP allows, as seconds since the epoch; libcurl's
// parser, the one its own cookies and conditional requests use.
std::optional<double> httpDate(const std::string& text) {
    if (llm::CurlLibrary::open()) {
        return std::nullopt;
    }
    const time_t seconds = curl_getdate(text.c_str(), nullptr);
    if (seconds == -1) {
        return std::nullopt;
    }
    return static_cast<double>(seconds);
}

} // namespace

std::optional<std::string> hubToken() {
    // The first variable that is set wins, in this order.
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
        if (const char* value = std::getenv(name)) {
            return std::string(value);
        }
    }
    return std::nullopt;
}

HubRequest authorizedRequest(const Url& url, double timeout) {
    HubRequest request{url, timeout, {}};
    if (auto token = hubToken()) {
        auto hub = Url::parse(ModelRegistry::baseURL());
        // The token goes out only when the scheme, host and port of the target match the
        // registry's, so a URL on another host is requested without it.
        if (hub && hub->origin() == url.origin()) {
            // Over plain http the token would travel in the clear, so the request is refused with
            // an exception unless the host is local.
            if (llm::url_scheme(url.text) == "http" &&
                !llm::is_local_host(llm::url_host(url.text))) {
                throw DownloadError::insecureToken(llm::url_host(url.text));
            }
            request.setHeader("Authorization", "Bearer " + *token);
        }
    }
    return request;
}

bool looksLikeHTML(std::string_view body) {
    // The cut at 512 bytes may split a character, which the lenient decoding turns into a
    // replacement instead of failing.
    auto head = decode(body.substr(0, 512), false);
    std::string text = lower(utf8(trimmed(head.value_or(icu::UnicodeString()))));
    return startsLikeHTML(text);
}

void ensureJSONResponse(std::string_view body, const std::string& name) {
    // Strict decoding also fails when the cut splits a character. Such a body goes to the second
    // check below, which can still throw, but with an empty excerpt.
    auto head = decode(body.substr(0, 512), true);
    if (head) {
        icu::UnicodeString text = trimmed(*head);
        std::string asUtf8 = utf8(text);
        // No JSON text starts with "<", so this one character is enough to refuse the body.
        if (asUtf8.starts_with("<") || looksLikeHTML(body)) {
            throw DownloadError::htmlErrorResponse(name, firstCharacters(text, 100));
        }
        return;
    }
    if (looksLikeHTML(body)) {
        throw DownloadError::htmlErrorResponse(name, "");
    }
}

void validateDownloadedFile(const std::filesystem::path& file, const HubResponse* response,
                            const std::string& name, std::int64_t expectedSize) {
    // Without a response the header check is skipped and the file's content alone decides.
    if (response) {
        if (auto type = response->header("Content-Type")) {
            std::string lowered = lower(*type);
            if (lowered.find("text/html") != std::string::npos) {
                throw DownloadError::invalidArtifact(name,
                                                     "server returned Content-Type: " + lowered);
            }
        }
    }
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // A file whose size cannot be read, a missing one included, is reported as empty too.
    if (error || size == 0) {
        throw DownloadError::invalidArtifact(name, "empty file");
    }
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::string head(512, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A file under 512 bytes ends the read early; gcount() tells how much arrived, and the
        // padding zeros are cut off.
        head.resize(static_cast<std::size_t>(in.gcount()));
        if (looksLikeHTML(head)) {
            throw DownloadError::invalidArtifact(name, "response body begins with HTML markup");
        }
    }
    // An expected size of 0 or less means that it is unknown, and no comparison is made.
    if (expectedSize > 0 && static_cast<std::uintmax_t>(expectedSize) != size) {
        throw DownloadError::invalidArtifact(name, "size mismatch (expected " +
                                                       std::to_string(expectedSize) +
                                                       " bytes, got " + std::to_string(size) + ")");
    }
}

std::int64_t fileSize(const std::filesystem::path& file) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // A missing or unreadable file counts as 0 bytes, the same as an empty one.
    return error ? 0 : static_cast<std::int64_t>(size);
}

std::filesystem::path validatorFile(const std::filesystem::path& partial) {
    // Appended to the full name, not put in place of the extension: "model.bin" gives
    // "model.bin.etag".
    return std::filesystem::path(partial.native() + ".etag");
}

void removePartialFile(const std::filesystem::path& partial) {
    // Both removals ignore errors, so a file that is already gone does no harm.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    std::filesystem::remove(validatorFile(partial), ignored);
}

std::optional<std::string> resumeValidator(const HubResponse& response) {
    // A weak tag (W/) does not promise identical bytes, so joining two parts on its strength could
    // mix versions; Last-Modified is used instead.
    if (auto tag = response.header("ETag"); tag && !tag->starts_with("W/")) {
        return tag;
    }
    return response.header("Last-Modified");
}

ResponseStart responseStart(const HubResponse& response, std::int64_t resumeOffset) {
    ResponseStart start;
    start.offset = response.statusCode == 206 ? resumeOffset : 0;
    if (auto range = response.header("Content-Range")) {
        // The last non-empty piece after splitting at "/".
        std::string last;
        std::size_t begin = 0;
        while (begin <= range->size()) {
            auto slash = range->find('/', begin);
            std::size_t stop = slash == std::string::npos ? range->size() : slash;
            if (stop > begin) {
                last = range->substr(begin, stop - begin);
            }
            if (slash == std::string::npos) {
                break;
            }
            begin = slash + 1;
        }
        char* end = nullptr;
        errno = 0;
        long long total = std::strtoll(last.c_str(), &end, 10);
        if (!last.empty() && *end == '\0' && errno == 0) {
            start.expectedTotal = total;
            return start;
        }
    }
    // A length past what the offset leaves of 64 bits is no length at all.
    if (response.expectedContentLength < 0 ||
        response.expectedContentLength > std::numeric_limits<std::int64_t>::max() - start.offset) {
        start.expectedTotal = -1;
    } else {
        // The length of a 206 covers the remaining part alone: offset 500 with 500 bytes to come
        // makes 1000.
        start.expectedTotal = start.offset + response.expectedContentLength;
    }
    return start;
}

std::optional<std::int64_t> contentRangeStart(const HubResponse& response) {
    auto range = response.header("Content-Range");
    if (!range) {
        return std::nullopt;
    }
    std::string text = lower(*range);
    if (!text.starts_with("bytes ")) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    long long first = std::strtoll(text.c_str() + 6, &end, 10);
    if (end == text.c_str() + 6 || *end != '-' || errno != 0 || first < 0) {
        return std::nullopt;
    }
    return first;
}

std::optional<double> retryAfter(const HubResponse& response, double now) {
    auto value = response.header("Retry-After");
    if (!value) {
        return std::nullopt;
    }
    // The header holds either seconds or a date, and the number is tried first. NaN and negative
    // waits become 0.
    if (auto seconds = strtodWhole(*value)) {
        if (std::isnan(*seconds) || *seconds < 0) {
            return 0.0;
        }
        return *seconds;
    }
    if (auto date = httpDate(*value)) {
        // now has to be in seconds since the epoch, like the date. A date 30 seconds ahead gives
        // 30, and one already past gives 0.
        return std::max(0.0, *date - now);
    }
    return std::nullopt;
}

} // namespace pelnor::speech::DownloadUtils
