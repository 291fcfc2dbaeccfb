/*
 * Converts voiceprints to and from a JSON array of objects. encode() writes the text piece by
 * piece, giving each number its shortest exact decimal, and decode() parses through a wrapper that
 * reads vector decimals straight back as floats, so finite vectors come back equal. Dates pass
 * through formatTime() and parseTime(); writing drops fractions of a second, while reading accepts
 * them and time zone offsets as well. Both directions are all or nothing: the first bad value ends
 * the call with a message and no partial result.
 */
#include "speakers/voices/VoiceprintFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <format>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace corvela {

namespace {

using Json = nlohmann::json;

// The largest float plus half a step: decimals from here on no longer round to a float.
constexpr double floatRoundsToInfinity = 3.4028235677973366e38;

// Appends the shortest decimal that reads back as the same value.
template <class Number> bool appendNumber(std::string& out, Number value) {
    // JSON has no way to write NaN or infinity, so the caller must give up; nothing has been
    // appended at this point.
    if (!std::isfinite(value)) {
        return false;
    }
    // Ample for the shortest form of a float or double, so the result's error code need not be
    // checked.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
    return true;
}

void appendString(std::string& out, const QString& text) {
    // The library's dump() adds the quotes and escapes what JSON requires, such as quotes,
    // backslashes and line breaks within a name.
    out += Json(text.toStdString()).dump();
}

// Null when the key is absent. A key that is present with a JSON null gives a pointer to that
// null, so callers must tell the two apart themselves.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> stringMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    // Composed form, so that a name typed with a separate accent compares equal to the same name
    // with a single accented letter.
    return QString::fromStdString(value->get<std::string>())
        .normalized(QString::NormalizationForm_C);
}

// Builds the document as the library's own parser does, except that the elements of a
// "vector" array are read from their text straight as float32: read as a double first, a
// few shortest decimals land exactly between two floats and then round to the wrong one.
class VectorPreservingParser {
public:
    // With `false` the library's builder throws no exceptions on bad input; it records the error,
    // which failed() reports.
    explicit VectorPreservingParser(Json& document) : dom_(document, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) {
        // Only numbers directly inside a "vector" array are read again from their text. Whole
        // numbers arrive through the integer callbacks instead and are stored as they are.
        if (!containers_.empty() && containers_.back() == Container::vector) {
            float exact = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), exact);
            // Out of float range: the double decides, as for every other number.
            if (error == std::errc{} && end == text.data() + text.size()) {
                value = exact;
            }
        }
        return dom_.number_float(value, text);
    }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) {
        containers_.push_back(Container::object);
        return dom_.start_object(size);
    }
    bool key(std::string& value) {
        // Set again at each key, so the flag always describes the latest one; start_array() trusts
        // it only when the array sits directly in an object.
        vectorKey_ = value == "vector";
        return dom_.key(value);
    }
    bool end_object() {
        containers_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        // An array nested inside a "vector" array has an array around it, not an object, and so
        // counts as a plain one.
        const bool vector =
            !containers_.empty() && containers_.back() == Container::object && vectorKey_;
        containers_.push_back(vector ? Container::vector : Container::array);
        return dom_.start_array(size);
    }
    bool end_array() {
        containers_.pop_back();
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }
    [[nodiscard]] bool failed() const { return dom_.is_errored(); }

private:
    enum class Container { object, array, vector };
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::vector<Container> containers_;
    bool vectorKey_ = false;
};

// Reads "dd" digits at `at`; -1 when they are not all digits.
int digits(const std::string& text, std::size_t at, std::size_t count) {
    // Checking the bounds here lets parseTime() ask for every field before it has tested the
    // length of the text.
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

QString VoiceprintFile::formatTime(Voiceprint::Time time) {
    // Rounds down, also before 1970: half a second before the epoch is written as 23:59:59 of the
    // previous day.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    return QString::fromStdString(std::format("{:%Y-%m-%dT%H:%M:%S}Z", seconds));
}

// Accepts "YYYY-MM-DDTHH:MM:SS", an optional fraction, then "Z" or an offset. The fields sit at
// fixed positions, so the text must have at least 20 characters, the last being the shortest zone,
// "Z".
std::optional<Voiceprint::Time> VoiceprintFile::parseTime(const QString& text) {
    using namespace std::chrono;
    const std::string s = text.toStdString();
    const int year = digits(s, 0, 4);
    const int month = digits(s, 5, 2);
    const int day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2);
    const int minute = digits(s, 14, 2);
    const int second = digits(s, 17, 2);
    // The length is tested first; the separator checks after it index the text directly and rely
    // on that.
    if (s.size() < 20 || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
        s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                              std::chrono::day(day)};
    // Refuses days the calendar lacks, such as 30 February or month 13.
    if (!date.ok()) {
        return std::nullopt;
    }
    std::size_t at = 19;
    nanoseconds fraction{0};
    if (s[at] == '.') {
        std::size_t end = at + 1;
        // The first digit is worth a tenth of a second in nanoseconds: ".25" adds 200,000,000 and
        // 50,000,000. After nine digits the scale is 0, so further digits are read but add
        // nothing.
        long long scale = 100'000'000;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
            fraction += nanoseconds((s[end] - '0') * scale);
            scale /= 10;
            ++end;
        }
        // A point must be followed by at least one digit.
        if (end == at + 1) {
            return std::nullopt;
        }
        at = end;
    }
    minutes offset{0};
    if (at + 1 == s.size() && s[at] == 'Z') {
        // UTC
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        // Both "+02:00" (six characters) and "+0200" (five) are taken, and the zone must end the
        // text. The length test comes first, so the colon is looked up only where it exists.
        const bool colon = at + 6 == s.size() && s[at + 3] == ':';
        if (!colon && at + 5 != s.size()) {
            return std::nullopt;
        }
        const int offsetHours = digits(s, at + 1, 2);
        const int offsetMinutes = digits(s, at + (colon ? 4 : 3), 2);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        offset = hours(offsetHours) + minutes(offsetMinutes);
        // The sign applies to hours and minutes together, so "-03:30" is minus 210 minutes.
        if (s[at] == '-') {
            offset = -offset;
        }
    } else {
        // A time without a zone is refused, not assumed to be UTC.
        return std::nullopt;
    }
    // In whole seconds first: the clock's nanoseconds since 1970 hold only about 1677 to 2262,
    // and a date outside is refused like any other bad value.
    const sys_seconds whole =
        sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - offset;
    if (whole < ceil<seconds>(Voiceprint::Time::min()) ||
        whole > floor<seconds>(Voiceprint::Time::max())) {
        return std::nullopt;
    }
    const auto time = time_point_cast<Voiceprint::Time::duration>(whole);
    // The fraction is taken from the limit instead of added to the time, because the addition
    // itself could overflow near the end of the range.
    if (time > Voiceprint::Time::max() - fraction) {
        return std::nullopt;
    }
    return time + fraction;
}

// Vector elements are passed on as floats, so 0.1f is written as 0.1 and not with the digits of
// its double value. `project` and `session` are left out when they hold nothing, which decode()
// reads back as empty.
std::expected<QByteArray, QString> VoiceprintFile::encode(const std::vector<Voiceprint>& prints) {
    std::string out = "[";
    for (std::size_t i = 0; i < prints.size(); ++i) {
        const Voiceprint& print = prints[i];
        if (i > 0) {
            out += ',';
        }
        out += "{\"name\":";
        appendString(out, print.name);
        out += ",\"vector\":[";
        for (std::size_t k = 0; k < print.vector.size(); ++k) {
            if (k > 0) {
                out += ',';
            }
            if (!appendNumber(out, print.vector[k])) {
                // The unfinished text is discarded, so a print that decode() could not read never
                // reaches the caller.
                return std::unexpected(QStringLiteral("the voice of %1 holds a value that is not "
                                                      "a finite number")
                                           .arg(print.name));
            }
        }
        out += "],\"seconds\":";
        if (!appendNumber(out, print.seconds)) {
            return std::unexpected(
                QStringLiteral("the seconds of %1's voice are not a finite number")
                    .arg(print.name));
        }
        out += ",\"created\":";
        appendString(out, formatTime(print.created));
        out += ",\"device\":";
        appendString(out, print.device);
        if (print.project) {
            out += ",\"project\":";
            appendString(out, *print.project);
        }
        if (print.session) {
            out += ",\"session\":";
            appendString(out, formatTime(*print.session));
        }
        out += '}';
    }
    out += ']';
    return QByteArray::fromStdString(out);
}

// Members with other names are ignored. A required member must be present with the right type,
// while `project` and `session` may be missing or null. The vector may have any length and is not
// scaled.
std::expected<std::vector<Voiceprint>, QString> VoiceprintFile::decode(const QByteArray& text) {
    Json document;
    VectorPreservingParser parser(document);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &parser);
    // The document must not be used after a failed parse, so both the return value and the
    // builder's own error state are tested before its type.
    if (!parsed || parser.failed() || !document.is_array()) {
        return std::unexpected(QStringLiteral("not a JSON array"));
    }
    std::vector<Voiceprint> prints;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const Json& object = document[i];
        // The number in the message is the position in the array, counted from 0.
        const auto broken = [i](const char* what) {
            return std::unexpected(QStringLiteral("print %1: %2").arg(i).arg(QLatin1String(what)));
        };
        if (!object.is_object()) {
            return broken("not an object");
        }
        Voiceprint print;
        const auto name = stringMember(object, "name");
        const auto created = stringMember(object, "created");
        const auto device = stringMember(object, "device");
        const Json* vector = member(object, "vector");
        const Json* seconds = member(object, "seconds");
        if (!name || !created || !device || vector == nullptr || !vector->is_array() ||
            seconds == nullptr || !seconds->is_number()) {
            return broken("a required member is missing or of the wrong type");
        }
        print.name = *name;
        print.device = *device;
        print.seconds = seconds->get<double>();
        for (const Json& element : *vector) {
            if (!element.is_number()) {
                return broken("a vector element is not a number");
            }
            const double value = element.get<double>();
            // The negated comparison also refuses NaN.
            if (!(std::abs(value) < floatRoundsToInfinity)) {
                return broken("a vector element is out of range");
            }
            const float largest = std::numeric_limits<float>::max();
            // A double just above the largest float would still round to it, but the cast is only
            // defined within the float range, so the value is clamped first.
            print.vector.push_back(
                static_cast<float>(std::clamp<double>(value, -largest, largest)));
        }
        const auto createdTime = parseTime(*created);
        if (!createdTime) {
            return broken("\"created\" is not a date");
        }
        print.created = *createdTime;
        // A null project counts as none; any other type than a string is an error, not skipped.
        if (const Json* project = member(object, "project"); project && !project->is_null()) {
            if (!project->is_string()) {
                return broken("\"project\" is not a string");
            }
            // Read through stringMember() so that it is normalised like the name.
            print.project = stringMember(object, "project");
        }
        if (const Json* session = member(object, "session"); session && !session->is_null()) {
            const auto sessionTime =
                session->is_string()
                    ? parseTime(QString::fromStdString(session->get<std::string>()))
                    : std::nullopt;
            if (!sessionTime) {
                return broken("\"session\" is not a date");
            }
            print.session = sessionTime;
        }
        prints.push_back(std::move(print));
    }
    return prints;
}

} // namespace corvela
