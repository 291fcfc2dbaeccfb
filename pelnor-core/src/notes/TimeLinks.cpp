/*
 * Rewrites clock times inside notes in three independent passes. One turns bracketed and
 * full-width forms into the plain "(HH:MM:SS)" reference, one drops references that the source
 * transcript does not contain, and one turns references into links that carry a Unix time. The
 * last two recognise only the plain form, so times in another form must go through paren_times
 * first to be seen by them. Each pass scans bytes from left to right and copies whatever it does
 * not recognise; this keeps UTF-8 text intact because the patterns start with a whole character.
 */
#include "notes/TimeLinks.h"

#include "notes/TranscriptText.h"

#include <cmath>
#include <ctime>
#include <format>
#include <optional>
#include <set>
#include <vector>

namespace pelnor {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `s` at `at` holds "HH:MM:SS".
bool is_clock(std::string_view s, std::size_t at) {
    // Also keeps substr from throwing when `at` lies past the end, so callers may pass a position
    // without checking it.
    if (at + 8 > s.size()) {
        return false;
    }
    const auto p = s.substr(at, 8);
    return is_digit(p[0]) && is_digit(p[1]) && p[2] == ':' && is_digit(p[3]) && is_digit(p[4]) &&
           p[5] == ':' && is_digit(p[6]) && is_digit(p[7]);
}

// Whether `s` at `at` holds a ten-character reference "(HH:MM:SS)".
bool is_reference(std::string_view s, std::size_t at) {
    return at + 10 <= s.size() && s[at] == '(' && is_clock(s, at + 1) && s[at + 9] == ')';
}

// Needs two digits at `at`, which is_clock has established for the callers here; "07" gives 7.
int two(std::string_view s, std::size_t at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// The one Unix time at which the local clock reads H:M:S on the day of `day`; none when
// the day has no such moment or has it twice.
std::optional<std::time_t> unique_local(const std::tm& day, int h, int m, int s) {
    std::set<std::time_t> found;
    // Tries standard time, daylight time and the library's own choice. On a day when clocks go
    // back, a repeated 01:30 gives two different times, and the set ends up with two entries; on
    // an ordinary day the valid results collapse into one.
    for (int dst : {0, 1, -1}) {
        std::tm probe = day;
        probe.tm_hour = h;
        probe.tm_min = m;
        probe.tm_sec = s;
        probe.tm_isdst = dst;
        const std::time_t t = std::mktime(&probe);
        if (t == static_cast<std::time_t>(-1)) {
            continue;
        }
        std::tm back{};
        if (localtime_r(&t, &back) == nullptr) {
            continue;
        }
        // mktime shifts a time that does not exist or has the wrong daylight flag instead of
        // failing. Converting back exposes this: a 02:30 skipped in spring reads back as another
        // hour and is not kept.
        if (back.tm_year == day.tm_year && back.tm_mon == day.tm_mon &&
            back.tm_mday == day.tm_mday && back.tm_hour == h && back.tm_min == m &&
            back.tm_sec == s) {
            found.insert(t);
        }
    }
    // A repeated hour shows as one time per offset; look an hour either side as well.
    if (found.size() == 1) {
        const std::time_t t = *found.begin();
        for (std::time_t other : {t - 3600, t + 3600}) {
            std::tm back{};
            if (localtime_r(&other, &back) != nullptr && back.tm_year == day.tm_year &&
                back.tm_mon == day.tm_mon && back.tm_mday == day.tm_mday && back.tm_hour == h &&
                back.tm_min == m && back.tm_sec == s) {
                return std::nullopt;
            }
        }
        return t;
    }
    return std::nullopt;
}

} // namespace

std::string link_times(std::string_view text, double base) {
    if (!std::isfinite(base)) {
        return std::string(text);
    }
    const auto baseSecs = static_cast<std::time_t>(std::trunc(base));
    // Supplies the calendar day for the references, which hold only a clock time.
    std::tm day{};
    if (localtime_r(&baseSecs, &day) == nullptr) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_reference(text, i)) {
            const int h = two(text, i + 1);
            const int m = two(text, i + 4);
            const int s = two(text, i + 7);
            // is_clock accepts any digits, so "(29:75:00)" gets this far; mktime would roll it
            // over into another time. It stays as plain text, as does a time without one unique
            // moment.
            if (h <= 23 && m <= 59 && s <= 59) {
                if (const auto t = unique_local(day, h, m, s)) {
                    out += std::format("[{}](pelnor://t/{})", text.substr(i + 1, 8),
                                       static_cast<long long>(*t));
                    i += 10;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

std::string paren_times(std::string_view text) {
    static constexpr std::string_view kOpenFull = "\xEF\xBC\x88";  // （
    static constexpr std::string_view kCloseFull = "\xEF\xBC\x89"; // ）
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '[' && is_clock(text, i + 1) && i + 9 < text.size() && text[i + 9] == ']') {
            // A "(" right after the bracket means the time is already the label of a Markdown
            // link. Only "[" is copied here; the rest follows byte by byte, so the link stays as
            // it was.
            if (i + 10 < text.size() && text[i + 10] == '(') {
                out += '[';
                ++i;
                continue;
            }
            out += '(';
            out += text.substr(i + 1, 8);
            out += ')';
            i += 10;
            continue;
        }
        // Both parentheses must be full-width. Each takes three bytes, so a match covers 3 + 8 + 3
        // = 14 bytes. The successful is_clock test guarantees that the last substr starts within
        // the text.
        if (text.substr(i, kOpenFull.size()) == kOpenFull && is_clock(text, i + kOpenFull.size()) &&
            text.substr(i + kOpenFull.size() + 8, kCloseFull.size()) == kCloseFull) {
            out += '(';
            out += text.substr(i + kOpenFull.size(), 8);
            out += ')';
            i += kOpenFull.size() + 8 + kCloseFull.size();
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

std::string known_times(std::string_view text, std::string_view source) {
    std::set<std::string_view> known;
    for (const auto line : lines_of(source)) {
        // Only a time at the very start of a source line counts. The eight characters between the
        // brackets need no digit check, because they are looked up only with text that
        // is_reference has accepted.
        if (line.size() >= 10 && line[0] == '[' && line[9] == ']') {
            known.insert(line.substr(1, 8));
        }
    }
    std::string out;
    out.reserve(text.size());
    bool first = true;
    for (const auto line : lines_of(text)) {
        if (!first) {
            out += '\n';
        }
        first = false;
        std::size_t i = 0;
        while (i < line.size()) {
            if (is_reference(line, i)) {
                if (known.contains(line.substr(i + 1, 8))) {
                    out += line.substr(i, 10);
                }
                // An unknown reference is skipped whole, but the spaces around it stay: "at
                // (09:00:00) we" becomes "at  we" with two spaces.
                i += 10;
                continue;
            }
            out += line[i];
            ++i;
        }
    }
    return out;
}

} // namespace pelnor
