/*
 * Finds the lines of documents and their transcripts that contain a query, with letter case and
 * combining marks folded away. A run folds the query once, fetches files through a cache, lets
 * each document add its matching lines as hits, then sorts and caps them before the results are
 * announced. A loaded document holds its bytes, the offsets where lines begin and, for a
 * transcript, a speaker number per line. These share one zero-based line numbering, so whatever
 * splits or folds text must keep the line breaks as they are. The cache looks at a file again once
 * generation_ has changed.
 */
#include "knowledge/KbSearch.h"

#include "kb/ProjectFiles.h"
#include "languages/Graphemes.h"
#include "languages/TextTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <limits>

namespace corvela {

namespace {

// Words that stand in a transcript heading where no person is named. Lines below such a heading
// get no speaker; the comparison is exact, including case.
const QStringList kGenericSpeakers = {
    QStringLiteral("发言"),    QStringLiteral("發言"), QStringLiteral("Speech"),
    QStringLiteral("Sprache"), QStringLiteral("Voz"),  QStringLiteral("Parole"),
    QStringLiteral("発言"),    QStringLiteral("음성"), QStringLiteral("Речь"),
};

// Folds `text` as the search compares it: decomposed, without combining marks, case-folded.
// `origins`, when given, receives for every folded code unit the index of the text's code
// unit it came from.
QString foldText(const QString& text, std::vector<qsizetype>* origins) {
    QString out;
    out.reserve(text.size());
    if (origins) {
        origins->clear();
        origins->reserve(static_cast<std::size_t>(text.size()));
    }
    // The text and the origins grow together here, so they keep the same length and an index into
    // one is valid in the other.
    const auto add = [&](QChar c, qsizetype from) {
        out.append(c);
        if (origins) {
            origins->push_back(from);
        }
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // ASCII needs neither decomposing nor Unicode case folding, so most bytes of Western text
        // take this short path.
        if (c.unicode() < 0x80) {
            add(QChar(c.toLower()), i);
            ++i;
            continue;
        }
        // A surrogate pair is one character and must be folded as a whole; half of it has no
        // decomposition.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString decomposed =
            text.mid(i, length).normalized(QString::NormalizationForm_D).toCaseFolded();
        // One character can give several units or none. "É" becomes "e" because its accent is
        // dropped, "한" becomes three letters that share one origin, and a combining mark standing
        // by itself vanishes.
        for (const QChar part : decomposed) {
            if (part.category() != QChar::Mark_NonSpacing) {
                add(part, i);
            }
        }
        i += length;
    }
    return out;
}

// Leaves bytes from 0x80 up untouched, so multi-byte UTF-8 characters pass through unchanged
// whatever the locale.
unsigned char lowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// "a\nb" gives 0 and 2. A text that ends in a line break gets a last, empty line, and an empty
// text has one line; splitting at '\n' counts the same way, which keeps speaker numbers and
// offsets in step.
std::vector<std::uint32_t> lineStartsOf(std::string_view text) {
    std::vector<std::uint32_t> starts{0};
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        starts.push_back(static_cast<std::uint32_t>(at + 1));
    }
    starts.shrink_to_fit();
    return starts;
}

} // namespace

// The folded query in UTF-8, found with Horspool's skips so that a longer query reads less of
// each text. It holds no ASCII capitals, and neither does a folded text, so it is compared with
// the ASCII letters lowered: that way it also matches a text kept unfolded.
struct KbSearch::Needle {
    std::string bytes;
    std::array<std::size_t, 256> skip{};

    explicit Needle(std::string folded) : bytes(std::move(folded)) {
        // A byte that does not occur in the query lets the window jump by the query's whole
        // length.
        skip.fill(bytes.size());
        // The last byte is left out: its distance would be 0 and find() would stand still. For
        // "abc" the skips are 2 for a, 1 for b and 3 for c.
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            skip[c] = bytes.size() - 1 - i;
            if (c >= 'a' && c <= 'z') {
                // The capital needs the same skip as its small letter, since find() treats them as
                // equal. With the full skip it could jump over a match.
                skip[c - ('a' - 'A')] = skip[c];
            }
        }
    }

    // Where it first occurs at or after `from`, or npos. Both are valid UTF-8, so an
    // occurrence always begins and ends at whole characters.
    [[nodiscard]] std::size_t find(std::string_view text, std::size_t from) const {
        // The query must not be empty, because its last byte is read below; match() returns before
        // calling this with an empty one.
        const std::size_t n = bytes.size();
        const auto* needle = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* hay = reinterpret_cast<const unsigned char*>(text.data());
        const auto same = [](unsigned char c, unsigned char lowered) {
            return lowerAscii(c) == lowered;
        };
        // The length is tested first because the sizes are unsigned: subtracting a longer query
        // from a shorter text would wrap to a huge number.
        for (std::size_t at = from; n <= text.size() && at <= text.size() - n;) {
            const unsigned char tail = hay[at + n - 1];
            if (same(tail, needle[n - 1]) && std::equal(hay + at, hay + at + n - 1, needle, same)) {
                return at;
            }
            // The byte under the window's end decides the jump. Looking for "abc" in "xxabc", the
            // first window ends on "a", moves on by 2 and lands on the match at 2.
            at += skip[tail];
        }
        return std::string_view::npos;
    }
};

QString KbSearch::Document::line(qsizetype index) const {
    const auto at = static_cast<std::size_t>(index);
    const std::uint32_t start = lineStarts[at];
    // Each line ends just before the break that precedes the next start; the last one runs to the
    // end of the text. The index must be in range, as it is not checked here.
    const std::size_t end = at + 1 < lineStarts.size() ? lineStarts[at + 1] - 1 : text.size();
    return QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start));
}

bool KbSearch::Document::heading(qsizetype index) const {
    // Plain documents have no speaker table, so none of their lines count as headings.
    return !speakerOf.empty() && speakerOf[static_cast<std::size_t>(index)] == kHeading;
}

std::optional<QString> KbSearch::Document::speaker(qsizetype index) const {
    // Covers documents without a speaker table, where it is empty and any line has no speaker.
    if (index >= static_cast<qsizetype>(speakerOf.size())) {
        return std::nullopt;
    }
    // The table mixes positions in speakerNames with two marker values, which must be sorted out
    // before the number is used as a position.
    const std::uint32_t who = speakerOf[static_cast<std::size_t>(index)];
    if (who == kNoSpeaker || who == kHeading) {
        return std::nullopt;
    }
    return speakerNames.at(who);
}

std::optional<QString> KbSearch::Document::neighbour(qsizetype index) const {
    // match() asks for the lines on both sides of a hit without checking that they exist, so -1
    // and the line past the end are accepted here. The range test has to come before heading(),
    // which does not check its index.
    if (index < 0 || index >= lineCount() || heading(index)) {
        return std::nullopt;
    }
    QString trimmed = trimBlanks(line(index));
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

void KbSearch::Document::match(const Needle& query, const pelnor::KbFile& file, bool inTranscript,
                               const std::optional<QDateTime>& date, std::vector<Hit>& hits) const {
    if (query.bytes.empty()) {
        return;
    }
    // When folding changes nothing but ASCII case, the original bytes are searched and no folded
    // copy exists. The line starts must come from the same text as the bytes; line numbers agree
    // either way because folding keeps line breaks.
    const std::string_view matched = plainFold ? text : folded;
    const std::vector<std::uint32_t>& starts = plainFold ? lineStarts : foldedLineStarts;
    const QString prefix = QString::fromStdString(file.project) + u'/' +
                           QString::fromStdString(file.name) + (inTranscript ? u"/t/" : u"/r/");
    std::size_t from = 0;
    while (true) {
        const std::size_t at = query.find(matched, from);
        if (at == std::string_view::npos) {
            return;
        }
        const auto next = std::ranges::upper_bound(starts, at);
        const auto line = static_cast<qsizetype>(next - starts.begin()) - 1;
        const std::size_t lineEnd = next == starts.end() ? matched.size() : *next - 1;
        // Searching goes on from the next line, so a line gives one hit however often it contains
        // the query. After the last line this is the end of the text, where the next find()
        // returns npos.
        from = next == starts.end() ? matched.size() : *next;
        if (at + query.bytes.size() > lineEnd) {
            from = at + 1; // runs over the line's end: not a match of this line
            continue;
        }
        // A heading holds a speaker's name and time, not something said, so a match there is no
        // hit.
        if (heading(line)) {
            continue;
        }
        // The id ends in the zero-based line while lineNumber counts from one. The hit's text is
        // cut from the original, not from the folded copy.
        hits.push_back(Hit{.id = prefix + QString::number(line),
                           .file = file,
                           .inTranscript = inTranscript,
                           .lineNumber = static_cast<int>(line) + 1,
                           .text = trimBlanks(this->line(line)),
                           .before = neighbour(line - 1),
                           .after = neighbour(line + 1),
                           .speaker = speaker(line),
                           .date = date});
    }
}

KbSearch::KbSearch(QObject* parent) : QObject(parent) {}

void KbSearch::setQuery(const QString& query) {
    // Setting the same query again gives no signal. A new one is just stored; run() does the
    // searching.
    if (query == query_) {
        return;
    }
    query_ = query;
    emit queryChanged();
}

bool KbSearch::hasQuery() const {
    return !trimBlanks(query_).isEmpty();
}

void KbSearch::run(const std::vector<pelnor::KbFile>& files, const QString& root,
                   const QDateTime& now) {
    const QString trimmed = trimBlanks(query_);
    if (trimmed.isEmpty()) {
        hits_.clear();
        emit hitsChanged();
        return;
    }
    setSearching(true);
    // The query is folded by the same rules as the texts, without which "É" in a query could not
    // meet "e" in a folded text.
    const Needle query(folded(trimmed).toStdString());
    const std::optional<QDateTime> since = cutoff(period, now);
    std::vector<Hit> hits;
    QSet<QString> names;
    for (const pelnor::KbFile& file : files) {
        const QString project = QString::fromStdString(file.project);
        if (this->project && *this->project != project) {
            continue;
        }
        const QString name = QString::fromStdString(file.name);
        const QString folder = root + u'/' + project + u'/';
        // `doc` is still used after the transcript has been fetched by a second call, so cache_
        // has to keep its entries in place when it grows.
        const Document* doc = document(folder + name, false);
        // A document without a known date passes the period filter; just a date known to be too
        // early shuts it out.
        if (!doc || (since && doc->date && *doc->date < *since)) {
            continue;
        }
        // Lines outside transcripts have no speaker, so they are not searched while a speaker
        // filter is set.
        if (!speaker) {
            doc->match(query, file, false, doc->date, hits);
        }
        if (name.endsWith(QStringLiteral(".md"))) {
            // Cutting three characters removes ".md": "Call.md" leads to "transcripts/Call 转写.md".
            const QString transcriptPath = folder + QStringLiteral("transcripts/") +
                                           name.chopped(3) + QStringLiteral(" 转写.md");
            if (const Document* transcript = document(transcriptPath, true)) {
                // Names are collected before matching and filtering, so the list also holds
                // speakers without a hit and does not shrink to the one chosen.
                for (const QString& who : transcript->speakerNames) {
                    names.insert(who);
                }
                const std::size_t first = hits.size();
                // Transcript hits carry the file and date of the document they belong to, so both
                // sort as one and share its period filter.
                transcript->match(query, file, true, doc->date, hits);
                if (speaker) {
                    // Removal starts at the first hit of this transcript, leaving those of earlier
                    // files alone. A hit without a speaker differs from the chosen one and goes
                    // too.
                    const auto others = std::remove_if(
                        hits.begin() + static_cast<std::ptrdiff_t>(first), hits.end(),
                        [&](const Hit& hit) { return hit.speaker != speaker; });
                    hits.erase(others, hits.end());
                }
            }
        }
        // Checked between files, so the last one searched can push the count over the cap. Files
        // after it are not looked at, which means that the order of `files` matters once there are
        // many hits.
        if (hits.size() >= kMaxHits) {
            break;
        }
    }
    // Sorting comes before trimming, so what is cut off is the end of the final order and not
    // whatever was found last.
    std::ranges::stable_sort(hits, hitOrder);
    if (hits.size() > kMaxHits) {
        hits.resize(kMaxHits);
    }
    hits_ = std::move(hits);
    speakers_ = names.values();
    speakers_.sort();
    // Both lists are in place before the first signal, so a receiver that reads the speakers when
    // the hits change sees those of the same run.
    emit hitsChanged();
    emit speakersChanged();
    setSearching(false);
}

std::vector<KbSearch::Span> KbSearch::highlight(const QString& text, const QString& query) {
    std::vector<qsizetype> origins;
    const QString foldedText = foldText(text, &origins);
    const QString foldedQuery = folded(trimBlanks(query));
    std::vector<Span> spans;
    if (foldedQuery.isEmpty()) {
        return spans;
    }
    // The search resumes behind each occurrence, so spans do not overlap: "aa" in "aaa" is marked
    // once.
    for (qsizetype at = foldedText.indexOf(foldedQuery); at >= 0;
         at = foldedText.indexOf(foldedQuery, at + foldedQuery.size())) {
        const qsizetype start = origins[static_cast<std::size_t>(at)];
        // Positions in the folded text are turned back into positions in the original. If "Café"
        // is written with a separate accent, "cafe" matches four folded units, yet the next unit
        // comes from index 5, so the span covers the accent as well.
        const auto last = static_cast<std::size_t>(at + foldedQuery.size());
        // The occurrence ends where the next folded unit's source begins.
        qsizetype end = last < origins.size() ? origins[last] : text.size();
        while (end < text.size() && text.at(end).category() == QChar::Mark_NonSpacing) {
            ++end; // a combining mark belongs to the letter before it
        }
        // A match can cover just part of one character. "하" matches two of the three letters
        // folded from "한"; start and end then fall on the same index and no span is made.
        if (end > start) {
            spans.push_back({start, end - start});
        }
    }
    return spans;
}

std::optional<QDateTime> KbSearch::cutoff(Period period, const QDateTime& now) {
    switch (period) {
    case Period::all:
        return std::nullopt;
    case Period::week:
        // Week and month count back 7 and 30 days from this very moment, time of day included,
        // while the year starts at local midnight on 1 January.
        return now.addDays(-7);
    case Period::month:
        return now.addDays(-30);
    case Period::year:
        return QDateTime(QDate(now.toLocalTime().date().year(), 1, 1), QTime(0, 0));
    }
    return std::nullopt;
}

std::optional<QDateTime> KbSearch::documentDate(const QStringList& lines, const QString& name) {
    const QString mark = QStringLiteral("Time: ");
    // Only the first twelve lines are searched, so a similar mark deep in the text does not set
    // the date. A line whose date does not parse is passed over and the search goes on.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 12); ++i) {
        const qsizetype at = lines.at(i).indexOf(mark);
        if (at < 0) {
            continue;
        }
        // "Time: 2024-03-10 14:30 – 15:10" is cut at the dash to the starting time "2024-03-10
        // 14:30".
        const QString first =
            trimBlanks(lines.at(i).mid(at + mark.size()).section(QStringLiteral(" – "), 0, 0));
        const QDateTime date = QDateTime::fromString(first, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (date.isValid()) {
            return date;
        }
    }
    // Falls back on the file name, whose first 15 characters must be date and time: "2024-03-10
    // 1430 Call.md" gives 14:30 on that day.
    if (name.size() > 14) {
        const QDateTime date =
            QDateTime::fromString(name.left(15), QStringLiteral("yyyy-MM-dd HHmm"));
        if (date.isValid()) {
            return date;
        }
    }
    return std::nullopt;
}

KbSearch::Speakers KbSearch::transcriptSpeakers(const QStringList& lines) {
    // Matches "**Anna**" as well as "**Anna** · 00:12:05"; the captured name leaves out the stars
    // and the time.
    static const QRegularExpression heading(
        QStringLiteral("^\\*\\*(.+?)\\*\\*(?:\\s*·\\s*\\d\\d:\\d\\d:\\d\\d)?\\s*$"));
    Speakers result;
    if (lines.isEmpty()) {
        return result;
    }
    // The result has one speaker entry for each line, in line order, because document() pairs both
    // lists with the lines by index.
    result.speakers.reserve(static_cast<std::size_t>(lines.size()));
    result.headers.assign(static_cast<std::size_t>(lines.size()), false);
    // The first line decides between two layouts. With a "# " title, a bold heading names the
    // speaker of the lines below it; without one, each line names its own speaker.
    if (lines.front().startsWith(QStringLiteral("# "))) {
        std::optional<QString> current;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString trimmed = trimBlanks(lines.at(i));
            const QRegularExpressionMatch match = trimmed.startsWith(QStringLiteral("**"))
                                                      ? heading.match(trimmed)
                                                      : QRegularExpressionMatch();
            if (match.hasMatch()) {
                result.headers[static_cast<std::size_t>(i)] = true;
                result.speakers.emplace_back();
                const QString name = match.captured(1);
                // A generic heading clears the speaker, or the lines below it would be credited to
                // the person before.
                current = kGenericSpeakers.contains(name) ? std::nullopt : std::optional(name);
            } else if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("# "))) {
                // Blank lines and titles have no speaker, but they leave `current` alone, so the
                // same person goes on after a gap.
                result.speakers.emplace_back();
            } else {
                result.speakers.push_back(current);
            }
        }
        return result;
    }
    for (const QString& line : lines) {
        std::optional<QString> speaker;
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        // "Anna: hello" gives "Anna". Lines that begin with the arrow are left without a speaker,
        // even when they contain a colon.
        if (!line.startsWith(QStringLiteral("  →")) && colon >= 0) {
            const QString name = line.left(colon);
            const qsizetype length = Graphemes::count(name);
            // The limits keep ordinary sentences that happen to contain a colon from passing as
            // names, and a line that starts with ": " has an empty one.
            if (length >= 1 && length <= 24 && !name.contains(QStringLiteral("http"))) {
                speaker = name;
            }
        }
        result.speakers.push_back(speaker);
    }
    return result;
}

bool KbSearch::hitOrder(const Hit& a, const Hit& b) {
    // Undated hits get the smallest possible time and so come after dated ones. Among equal dates,
    // file names run backwards, transcripts precede their documents and later lines come first;
    // the project is not compared, so the stable sort in run() decides there.
    const qint64 never = std::numeric_limits<qint64>::min();
    const qint64 aDate = a.date ? a.date->toMSecsSinceEpoch() : never;
    const qint64 bDate = b.date ? b.date->toMSecsSinceEpoch() : never;
    if (aDate != bDate) {
        return aDate > bDate;
    }
    if (a.file.name != b.file.name) {
        return a.file.name > b.file.name;
    }
    if (a.inTranscript != b.inTranscript) {
        return a.inTranscript;
    }
    return a.lineNumber > b.lineNumber;
}

QString KbSearch::folded(const QString& text) {
    return foldText(text, nullptr);
}

const KbSearch::Document* KbSearch::document(const QString& path, bool inTranscript) {
    // This creates an entry even for a path with no file, so a missing transcript is also
    // remembered and not looked up again in the same generation.
    Cached& cached = cache_[path];
    if (cached.checked == generation_) {
        return cached.document ? &*cached.document : nullptr;
    }
    cached.checked = generation_;
    const QFileInfo info(path);
    // In UTC: a conversion to local time per file is most of a check's cost.
    const QDateTime modified = info.exists() ? info.lastModified(QTimeZone::UTC) : QDateTime();
    if (!modified.isValid() || !info.isFile()) {
        cached.document.reset();
        cached.modified = QDateTime();
        // Forgetting date and size along with the document leaves nothing that a file appearing
        // here later could be mistaken for.
        cached.size = -1;
        return nullptr;
    }
    // A file caught while it was written and finished within the same second has another
    // size by then.
    if (cached.document && cached.modified == modified && cached.size == info.size()) {
        return &*cached.document;
    }
    // A file that could not be read is tried again at every check.
    cached.document.reset();
    cached.modified = modified;
    cached.size = info.size();
    const QByteArray name = QFile::encodeName(info.fileName());
    std::optional<std::string> bytes = pelnor::kb::read_listed_text(
        QFile::encodeName(info.absolutePath()).toStdString(), name.toStdString());
    // Lines are kept as 32-bit offsets.
    if (!bytes || bytes->size() > std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    // Removed before lines and offsets are taken; otherwise the first line would not start with "#
    // " and a transcript would be read in the wrong layout.
    if (bytes->starts_with("\xEF\xBB\xBF")) {
        bytes->erase(0, 3); // a byte order mark is no text
    }
    // Has to be made before the bytes are moved into the document below.
    const QString text = QString::fromStdString(*bytes);
    // Split only while it is read: the lines are kept as offsets into the text.
    const QStringList lines = text.split(u'\n');
    Document doc;
    doc.text = std::move(*bytes);
    doc.lineStarts = lineStartsOf(doc.text);
    doc.date = documentDate(lines, info.fileName());
    if (inTranscript) {
        const Speakers speakers = transcriptSpeakers(lines);
        doc.speakerOf.reserve(speakers.speakers.size());
        for (std::size_t i = 0; i < speakers.speakers.size(); ++i) {
            const std::optional<QString>& who = speakers.speakers[i];
            if (i < speakers.headers.size() && speakers.headers[i]) {
                doc.speakerOf.push_back(Document::kHeading);
            } else if (!who) {
                doc.speakerOf.push_back(Document::kNoSpeaker);
            } else {
                // Each name is stored once, in order of first appearance, and the lines refer to
                // it by position.
                qsizetype index = doc.speakerNames.indexOf(*who);
                if (index < 0) {
                    index = doc.speakerNames.size();
                    doc.speakerNames.append(*who);
                }
                doc.speakerOf.push_back(static_cast<std::uint32_t>(index));
            }
        }
    }
    std::string foldedText = folded(text).toStdString();
    // "Hello" differs from its folded form in ASCII case alone and needs no second copy. "Café"
    // does: its folded form has 4 bytes against 5.
    doc.plainFold =
        foldedText.size() == doc.text.size() &&
        std::ranges::equal(foldedText, doc.text, [](char f, char c) {
            return static_cast<unsigned char>(f) == lowerAscii(static_cast<unsigned char>(c));
        });
    if (!doc.plainFold) {
        doc.folded = std::move(foldedText);
        doc.foldedLineStarts = lineStartsOf(doc.folded);
    }
    // The pointer leads into the cache and stays good until this entry is loaded again or reset.
    return &cached.document.emplace(std::move(doc));
}

void KbSearch::setSearching(bool searching) {
    if (searching == searching_) {
        return;
    }
    // Set before the signal, so a receiver that asks for the state gets the new one.
    searching_ = searching;
    emit searchingChanged();
}

} // namespace corvela
