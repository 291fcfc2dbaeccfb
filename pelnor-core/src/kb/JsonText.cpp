/*
 * Escapes strings for JSON text and, on the way in, parses with the library while a callback
 * watches for repeated member names, which the library by itself accepts. Ill-formed text gives an
 * empty optional, not an exception.
 */
#include "kb/JsonText.h"

#include <unordered_set>
#include <vector>

namespace pelnor::kb {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the stretch not yet copied, so that plain text goes over in one append. For a"b,
    // the a is copied at the quotation mark, run becomes 2, and the append after the loop brings
    // the b.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would compare as
        // less than 0x20 and be escaped.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    out.append(text.substr(run));
    out.push_back('"');
}

std::optional<nlohmann::json> parse_strict_json(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    // One set per open object: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
    std::vector<std::unordered_set<std::string>> keys;
    bool duplicate = false;
    auto callback = [&](int, Event event, nlohmann::json& parsed) {
        switch (event) {
        case Event::object_start:
            keys.emplace_back();
            break;
        case Event::object_end:
            keys.pop_back();
            break;
        case Event::key:
            if (!keys.back().insert(parsed.get_ref<const std::string&>()).second) {
                duplicate = true;
            }
            break;
        default:
            break;
        }
        return true;
    };
    auto value = nlohmann::json::parse(text.begin(), text.end(), callback,
                                       /*allow_exceptions=*/false);
    if (duplicate || value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// The library holds 1.0, 1e3 and integers too wide for 64 bits as floating point, so they fail
// both tests below, as does -5, whose value is not 0.
std::optional<uint64_t> json_unsigned(const nlohmann::json& value, uint64_t maxValue) {
    uint64_t n = 0;
    if (value.is_number_unsigned()) {
        n = value.get<uint64_t>();
    } else if (value.is_number_integer() && value.get<int64_t>() == 0) {
        n = 0; // "-0"
    } else {
        return std::nullopt;
    }
    if (n > maxValue) {
        return std::nullopt;
    }
    return n;
}

} // namespace pelnor::kb
