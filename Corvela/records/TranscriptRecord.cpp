/*
 * Converts a meeting record to and from JSON, reads the head and notes of its Markdown document,
 * and answers questions about its lines. Decoding goes from the outer object to each line and
 * audio span, with a Reader for every object, and stops with a text naming the place of the first
 * error. Passages, speaker lookup and plain text all work on the same `lines` vector, by index or
 * by the seconds in `t`. The audio spans translate between those seconds and positions in the
 * recording.
 */
#include "records/TranscriptRecord.h"

#include "languages/TextTrim.h"
#include "records/JsonObject.h"
#include "records/TextLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvela {

namespace {

// Texts that differ only in Unicode composition are equal, such as "é" as one character or as "e"
// with a combining accent. The plain comparison comes first to spare normalizing equal texts.
bool sameText(const QString& a, const QString& b) {
    return a == b ||
           a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both absent is equal, but absent and present-but-empty are not.
    return !a || sameText(*a, *b);
}

// Whole seconds, rounded down, so that a fraction never shows in the file.
QString isoDate(const QDateTime& time) {
    qint64 ms = time.toMSecsSinceEpoch();
    // Division rounds toward zero, so times before 1970 need one second less: -1500 ms gives -1
    // from the division and -2 after the correction.
    qint64 secs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::UTC).toString(Qt::ISODate);
}

// An internet date-time: whole seconds and a zone ("Z" or "+08:00"), nothing else.
std::optional<QDateTime> readIsoDate(const QJsonValue& value) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch()) {
        return std::nullopt;
    }
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    // The pattern checks only the shape; a month 13 matches it and is caught here.
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time;
}

// Reads the optional members of one object: absent stays absent, a wrong type fails.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : object_(object) {}

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    QString string(const char* key) {
        // No value can also mean a wrong type, whose error is already recorded, so "missing" is
        // reported only while there is no error. The empty text returned on failure is a
        // placeholder: callers read all members first and check ok() once before using any of
        // them.
        auto value = optionalString(key);
        if (!value && ok()) {
            fail(key, "missing");
        }
        return value.value_or(QString());
    }

    std::optional<QString> optionalString(const char* key) {
        auto value = member(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->isString()) {
            fail(key, "not a string");
            return std::nullopt;
        }
        return value->toString();
    }

    double number(const char* key) {
        auto value = optionalNumber(key);
        if (!value && ok()) {
            fail(key, "missing");
        }
        return value.value_or(0);
    }

    std::optional<double> optionalNumber(const char* key) {
        auto value = member(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->isDouble()) {
            fail(key, "not a number");
            return std::nullopt;
        }
        return value->toDouble();
    }

    std::optional<bool> optionalBool(const char* key) {
        auto value = member(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->isBool()) {
            fail(key, "not a boolean");
            return std::nullopt;
        }
        return value->toBool();
    }

    QDateTime date(const char* key) {
        auto value = member(key);
        if (!value) {
            fail(key, "missing");
            return {};
        }
        auto time = readIsoDate(*value);
        if (!time) {
            fail(key, "not an ISO 8601 date");
            return {};
        }
        return *time;
    }

    // An absent array is an error only when `required`; otherwise the caller must test the result
    // before using it.
    std::optional<QJsonArray> array(const char* key, bool required) {
        auto value = member(key);
        if (!value) {
            if (required) {
                fail(key, "missing");
            }
            return std::nullopt;
        }
        if (!value->isArray()) {
            fail(key, "not an array");
            return std::nullopt;
        }
        return value->toArray();
    }

    // Only the first failure is kept, so the message names the first bad member in the order the
    // caller reads them, not in the order of the file.
    void fail(const QString& where, const char* what) {
        if (ok()) {
            error_ = where + QStringLiteral(": ") + QLatin1StringView(what);
        }
    }

private:
    // Null counts as present with the wrong type, as in the strict reader it stands for.
    std::optional<QJsonValue> member(const char* key) const {
        auto found = object_.constFind(QLatin1StringView(key));
        if (found == object_.constEnd()) {
            return std::nullopt;
        }
        return *found;
    }

    // Held by reference: the object must outlive the Reader, which is why the callers keep theirs
    // in a named variable instead of passing a temporary.
    const QJsonObject& object_;
    QString error_;
};

// Absent members get no key at all, since a null would be refused as a wrong type when read back.
QJsonObject lineJson(const TranscriptRecord::Line& line) {
    QJsonObject object;
    if (line.s) {
        object.insert(QStringLiteral("s"), *line.s);
    }
    if (line.speaker) {
        object.insert(QStringLiteral("speaker"), *line.speaker);
    }
    object.insert(QStringLiteral("t"), line.t);
    object.insert(QStringLiteral("text"), line.text);
    if (line.translation) {
        object.insert(QStringLiteral("translation"), *line.translation);
    }
    return object;
}

std::optional<TranscriptRecord::Line> readLine(const QJsonValue& value, int index, QString& error) {
    QString where = QStringLiteral("lines[%1]").arg(index);
    if (!value.isObject()) {
        error = where + QStringLiteral(": not an object");
        return std::nullopt;
    }
    QJsonObject object = value.toObject();
    Reader reader(object);
    TranscriptRecord::Line line;
    line.t = reader.number("t");
    line.speaker = reader.optionalString("speaker");
    line.text = reader.string("text");
    line.translation = reader.optionalString("translation");
    line.s = reader.optionalNumber("s");
    if (!reader.ok()) {
        // The reader's message already begins with the key, so this gives for example "lines[3].t:
        // missing".
        error = where + QStringLiteral(".") + reader.error();
        return std::nullopt;
    }
    return line;
}

std::optional<TranscriptRecord::AudioSpan> readSpan(const QJsonValue& value, int index,
                                                    QString& error) {
    QString where = QStringLiteral("audioSpans[%1]").arg(index);
    if (!value.isObject()) {
        error = where + QStringLiteral(": not an object");
        return std::nullopt;
    }
    QJsonObject object = value.toObject();
    Reader reader(object);
    // Braced initializers run in order, so `t` is reported when both members are bad.
    TranscriptRecord::AudioSpan span{.t = reader.number("t"), .at = reader.number("at")};
    if (!reader.ok()) {
        error = where + QStringLiteral(".") + reader.error();
        return std::nullopt;
    }
    return span;
}

} // namespace

bool TranscriptRecord::Line::operator==(const Line& other) const {
    return t == other.t && sameText(speaker, other.speaker) && sameText(text, other.text) &&
           sameText(translation, other.translation) && s == other.s;
}

// Texts compare regardless of Unicode composition, but times compare exactly. Since toJson() drops
// fractions of a second, a record whose start or end has one is not equal to its copy read back
// from JSON.
bool TranscriptRecord::operator==(const TranscriptRecord& other) const {
    return sameText(title, other.title) && sameText(project, other.project) &&
           start == other.start && end == other.end && sameText(location, other.location) &&
           lines == other.lines && sameText(notes, other.notes) && audioSpans == other.audioSpans &&
           spokenTimes == other.spokenTimes;
}

QByteArray TranscriptRecord::toJson() const {
    QJsonObject object;
    // An empty list of spans is still written, as an empty array, so it reads back as present and
    // stays distinct from no spans.
    if (audioSpans) {
        QJsonArray spans;
        for (const auto& span : *audioSpans) {
            spans.append(
                QJsonObject{{QStringLiteral("at"), span.at}, {QStringLiteral("t"), span.t}});
        }
        object.insert(QStringLiteral("audioSpans"), spans);
    }
    object.insert(QStringLiteral("end"), isoDate(end));
    QJsonArray lineArray;
    for (const auto& line : lines) {
        lineArray.append(lineJson(line));
    }
    object.insert(QStringLiteral("lines"), lineArray);
    if (location) {
        object.insert(QStringLiteral("location"), *location);
    }
    if (notes) {
        object.insert(QStringLiteral("notes"), *notes);
    }
    object.insert(QStringLiteral("project"), project);
    if (spokenTimes) {
        object.insert(QStringLiteral("spokenTimes"), *spokenTimes);
    }
    object.insert(QStringLiteral("start"), isoDate(start));
    object.insert(QStringLiteral("title"), title);
    // QJsonObject keeps its keys sorted, so the members come out in the order files expect.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::expected<TranscriptRecord, QString> TranscriptRecord::fromJson(const QByteArray& json) {
    const auto parsed = parseJsonObject(json);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const QJsonObject& object = *parsed;
    Reader reader(object);
    TranscriptRecord record;
    record.title = reader.string("title");
    record.project = reader.string("project");
    record.start = reader.date("start");
    record.end = reader.date("end");
    record.location = reader.optionalString("location");
    record.notes = reader.optionalString("notes");
    record.spokenTimes = reader.optionalBool("spokenTimes");
    auto lineArray = reader.array("lines", true);
    auto spanArray = reader.array("audioSpans", false);
    // This check must come before lineArray is dereferenced: a missing or mistyped "lines" leaves
    // it empty and is recorded as an error. spanArray may be empty without an error and is tested
    // on its own below.
    if (!reader.ok()) {
        return std::unexpected(reader.error());
    }
    QString error;
    record.lines.reserve(lineArray->size());
    for (int i = 0; i < lineArray->size(); ++i) {
        auto line = readLine(lineArray->at(i), i, error);
        if (!line) {
            // One bad line rejects the whole record; no partly filled record is returned.
            return std::unexpected(error);
        }
        record.lines.push_back(std::move(*line));
    }
    if (spanArray) {
        std::vector<AudioSpan> spans;
        spans.reserve(spanArray->size());
        for (int i = 0; i < spanArray->size(); ++i) {
            auto span = readSpan(spanArray->at(i), i, error);
            if (!span) {
                return std::unexpected(error);
            }
            spans.push_back(*span);
        }
        record.audioSpans = std::move(spans);
    }
    return record;
}

// Maps a transcript time to a position in the recording, using the last span that begins at or
// before it, so spans must be in ascending order. With spans {t 0, at 0} and {t 100, at 60}, 110
// gives 110 - 100 + 60 = 70. Time 80 falls in the gap where nothing was recorded: the first span
// would give 80, so it is held at 60, where the next span begins. Times before the first span give
// that span's position.
double TranscriptRecord::AudioSpan::recordingTime(const std::vector<AudioSpan>& spans,
                                                  double seconds) {
    if (spans.empty()) {
        return 0;
    }
    for (std::size_t i = spans.size(); i-- > 0;) {
        if (spans[i].t <= seconds) {
            double offset = seconds - spans[i].t + spans[i].at;
            if (i + 1 < spans.size()) {
                offset = std::min(offset, spans[i + 1].at);
            }
            return offset;
        }
    }
    return spans.front().at;
}

// The reverse mapping, searching by `at`. With the same two spans, position 70 gives 70 - 60 + 100
// = 110, and position 60 already belongs to the second span and gives 100. Times in a gap
// therefore don't survive a round trip: 80 becomes 60 and then 100. Without spans the time is
// returned unchanged.
double TranscriptRecord::AudioSpan::transcriptTime(const std::vector<AudioSpan>& spans,
                                                   double seconds) {
    if (spans.empty()) {
        return seconds;
    }
    for (std::size_t i = spans.size(); i-- > 0;) {
        if (spans[i].at <= seconds) {
            return seconds - spans[i].at + spans[i].t;
        }
    }
    return seconds + spans.front().t;
}

TranscriptRecord::Document TranscriptRecord::parseRecordMarkdown(const QString& text,
                                                                 const QString& defaultTitle,
                                                                 const QDateTime& now) {
    Document document{.title = defaultTitle, .start = now, .end = now};
    const QString datePattern = QStringLiteral("yyyy-MM-dd HH:mm");
    const QStringList lines = splitLines(text);
    // Stays at the end when no body line is found, so a document with only a head gives empty
    // notes.
    qsizetype bodyStart = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // The head consists of title, list items and blank lines in any order; the first other
        // line begins the notes. A "## " heading is such a line, because its second character is
        // not a blank.
        if (line.startsWith(QStringLiteral("# "))) {
            // A heading without text leaves the default title, as a missing one does.
            if (const QString title = trimBlanks(line.mid(2)); !title.isEmpty()) {
                document.title = title;
            }
        } else if (line.startsWith(QStringLiteral("- "))) {
            static const QString timeKey = QStringLiteral("Time: ");
            static const QString locationKey = QStringLiteral("Location: ");
            // The key is searched within the line, so a label in another language may stand before
            // it, as in "- 时间 / Time: ". List items with neither key are passed over.
            if (qsizetype at = line.indexOf(timeKey); at >= 0) {
                QStringList parts = line.mid(at + timeKey.size()).split(QStringLiteral(" – "));
                if (parts.size() == 2) {
                    QDateTime start = QDateTime::fromString(trimBlanks(parts[0]), datePattern);
                    QDateTime end = QDateTime::fromString(trimBlanks(parts[1]), datePattern);
                    // Start and end are taken together or not at all. Both need the full date: in
                    // "2025-03-01 09:30 – 10:15" the end doesn't parse, and both times keep `now`.
                    if (start.isValid() && end.isValid()) {
                        document.start = start;
                        document.end = end;
                    }
                }
            } else if (qsizetype at = line.indexOf(locationKey); at >= 0) {
                document.location = trimBlanks(line.mid(at + locationKey.size()));
            }
        } else if (!trimBlanks(line).isEmpty()) {
            bodyStart = i;
            break;
        }
    }
    QString body = lines.mid(bodyStart).join(QLatin1Char('\n'));
    // The notes end where a transcript section begins in the same document.
    if (qsizetype cut = body.indexOf(QStringLiteral("## 转写 / Transcript")); cut >= 0) {
        body.truncate(cut);
    }
    document.notes = body.trimmed();
    return document;
}

bool TranscriptRecord::startsPassage(int index) const {
    // Indexes outside the lines count as starts too; this is what ends both loops in passage() at
    // the first and last line.
    if (index <= 0 || index >= static_cast<int>(lines.size())) {
        return true;
    }
    const Line& line = lines[static_cast<std::size_t>(index)];
    const Line& before = lines[static_cast<std::size_t>(index) - 1];
    return line.speaker != before.speaker || line.t - before.t > kPassageGap;
}

TranscriptRecord::LineRange TranscriptRecord::passage(int index) const {
    if (index < 0 || index >= static_cast<int>(lines.size())) {
        return {index, index};
    }
    LineRange range{index, index};
    while (!startsPassage(range.first)) {
        --range.first;
    }
    while (!startsPassage(range.last + 1)) {
        ++range.last;
    }
    return range;
}

QStringList TranscriptRecord::speakersInOrder() const {
    QStringList speakers;
    for (const Line& line : lines) {
        if (line.speaker && !speakers.contains(*line.speaker)) {
            speakers.push_back(*line.speaker);
        }
    }
    return speakers;
}

int TranscriptRecord::lineCount(const QString& speaker) const {
    // A line without a speaker matches no name, not even an empty one.
    return static_cast<int>(
        std::ranges::count_if(lines, [&](const Line& line) { return line.speaker == speaker; }));
}

// Takes the first line whose `t` is at or after the moment, so `t` acts as the line's end and `s`
// as its beginning; lines must be in order of `t`. No result means that no line fits or that the
// fitting line has no speaker.
std::optional<QString> TranscriptRecord::speakerAt(double seconds, const std::vector<Line>& lines) {
    const auto line = std::ranges::find_if(lines, [&](const Line& l) { return l.t >= seconds; });
    if (line == lines.end()) {
        return std::nullopt;
    }
    // With `s` at 40, second 38 still belongs to the line and 37 doesn't. Without `s`, a line
    // reaches 30 seconds back from its `t`: at 50 it covers 20 but not 19. The first line without
    // `s` covers everything before it.
    if (line->s ? seconds < *line->s - 2 : line != lines.begin() && line->t - seconds > 30) {
        return std::nullopt;
    }
    return line->speaker;
}

// Returns true only when the line really changed; a bad index or blank text leaves it untouched.
// An empty translation removes the stored one.
bool TranscriptRecord::editLine(int index, const QString& text,
                                const std::optional<QString>& translation) {
    if (index < 0 || index >= static_cast<int>(lines.size())) {
        return false;
    }
    const QString newText = text.trimmed();
    if (newText.isEmpty()) {
        return false;
    }
    // No translation and an empty one are the same.
    const QString newTranslation = translation ? translation->trimmed() : QString();
    Line& line = lines[static_cast<std::size_t>(index)];
    // The stored text is compared untrimmed, so passing back a text with blanks around it counts
    // as a change and stores it without them.
    if (newText == line.text && newTranslation == line.translation.value_or(QString())) {
        return false;
    }
    line.text = newText;
    line.translation =
        newTranslation.isEmpty() ? std::nullopt : std::optional<QString>(newTranslation);
    return true;
}

bool TranscriptRecord::isTimed() const {
    // A record whose times are all 0, as parse() gives without a start, is untimed.
    return std::ranges::any_of(lines, [](const Line& line) { return line.t > 0; });
}

QString TranscriptRecord::plainText() const {
    // Decided once for the whole record, so that a first line at 0 still shows "[00:00]" when
    // later lines have times.
    const bool timed = isTimed();
    QString out;
    for (const auto& line : lines) {
        if (timed) {
            out += QLatin1Char('[') + timeText(line.t) + QStringLiteral("] ");
        }
        if (line.speaker) {
            out += *line.speaker + QStringLiteral(": ");
        }
        out += line.text + QLatin1Char('\n');
        if (line.translation && !line.translation->isEmpty()) {
            out += QStringLiteral("  → ") + *line.translation + QLatin1Char('\n');
        }
    }
    return out;
}

QString TranscriptRecord::timeText(double seconds) {
    // Times past any real meeting (or not numbers at all) would overflow the conversion.
    constexpr double limit = 1e15;
    qint64 whole = std::isfinite(seconds) && std::abs(seconds) < limit
                       ? static_cast<qint64>(std::trunc(seconds))
                       : 0;
    // Fractions are cut, not rounded: 59.9 gives "00:59". Hours appear only from 3600 on, without
    // a leading zero: 3725 gives "1:02:05".
    if (whole < 3600) {
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    }
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

} // namespace corvela
