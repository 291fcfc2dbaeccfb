#include "knowledge/KbSearch.h"

#include "languages/Graphemes.h"
#include "languages/TextTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace corvela {

namespace {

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
    const auto add = [&](QChar c, qsizetype from) {
        out.append(c);
        if (origins) {
            origins->push_back(from);
        }
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            add(QChar(c.toLower()), i);
            ++i;
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString decomposed =
            text.mid(i, length).normalized(QString::NormalizationForm_D).toCaseFolded();
        for (const QChar part : decomposed) {
            if (part.category() != QChar::Mark_NonSpacing) {
                add(part, i);
            }
        }
        i += length;
    }
    return out;
}

std::optional<QString> neighbour(const KbSearch::Document& doc, qsizetype index) {
    if (index < 0 || index >= doc.lines.size() ||
        (!doc.headers.empty() && doc.headers[static_cast<std::size_t>(index)])) {
        return std::nullopt;
    }
    QString text = trimBlanks(doc.lines.at(index));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// One hit per line of `doc` that holds the folded query, headings left out.
void matchLines(const KbSearch::Document& doc, const QString& query, const pelnor::KbFile& file,
                bool inTranscript, const std::optional<QDateTime>& date,
                std::vector<KbSearch::Hit>& hits) {
    if (query.isEmpty()) {
        return;
    }
    const QString prefix = QString::fromStdString(file.project) + u'/' +
                           QString::fromStdString(file.name) + (inTranscript ? u"/t/" : u"/r/");
    qsizetype from = 0;
    while (true) {
        const qsizetype at = doc.folded.indexOf(query, from);
        if (at < 0) {
            return;
        }
        const auto next = std::ranges::upper_bound(doc.lineStarts, at);
        const auto line = static_cast<qsizetype>(next - doc.lineStarts.begin()) - 1;
        const qsizetype lineEnd = next == doc.lineStarts.end() ? doc.folded.size() : *next - 1;
        from = next == doc.lineStarts.end() ? doc.folded.size() : *next;
        if (at + query.size() > lineEnd) {
            from = at + 1; // runs over the line's end: not a match of this line
            continue;
        }
        if (!doc.headers.empty() && doc.headers[static_cast<std::size_t>(line)]) {
            continue;
        }
        KbSearch::Hit hit{.id = prefix + QString::number(line),
                          .file = file,
                          .inTranscript = inTranscript,
                          .lineNumber = static_cast<int>(line) + 1,
                          .text = trimBlanks(doc.lines.at(line)),
                          .before = neighbour(doc, line - 1),
                          .after = neighbour(doc, line + 1),
                          .speaker = std::nullopt,
                          .date = date};
        if (doc.speakers && line < static_cast<qsizetype>(doc.speakers->size())) {
            hit.speaker = (*doc.speakers)[static_cast<std::size_t>(line)];
        }
        hits.push_back(std::move(hit));
    }
}

} // namespace

KbSearch::KbSearch(QObject* parent) : QObject(parent) {}

void KbSearch::setQuery(const QString& query) {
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
    const QString query = folded(trimmed);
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
        const Document* doc = document(folder + name, false);
        if (!doc || (since && doc->date && *doc->date < *since)) {
            continue;
        }
        if (!speaker) {
            matchLines(*doc, query, file, false, doc->date, hits);
        }
        if (name.endsWith(QStringLiteral(".md"))) {
            const QString transcriptPath = folder + QStringLiteral("transcripts/") +
                                           name.chopped(3) + QStringLiteral(" 转写.md");
            if (const Document* transcript = document(transcriptPath, true)) {
                for (const std::optional<QString>& who : *transcript->speakers) {
                    if (who) {
                        names.insert(*who);
                    }
                }
                const std::size_t first = hits.size();
                matchLines(*transcript, query, file, true, doc->date, hits);
                if (speaker) {
                    const auto others = std::remove_if(
                        hits.begin() + static_cast<std::ptrdiff_t>(first), hits.end(),
                        [&](const Hit& hit) { return hit.speaker != speaker; });
                    hits.erase(others, hits.end());
                }
            }
        }
        if (hits.size() >= kMaxHits) {
            break;
        }
    }
    std::ranges::stable_sort(hits, hitOrder);
    if (hits.size() > kMaxHits) {
        hits.resize(kMaxHits);
    }
    hits_ = std::move(hits);
    speakers_ = names.values();
    speakers_.sort();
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
    for (qsizetype at = foldedText.indexOf(foldedQuery); at >= 0;
         at = foldedText.indexOf(foldedQuery, at + foldedQuery.size())) {
        const qsizetype start = origins[static_cast<std::size_t>(at)];
        const auto last = static_cast<std::size_t>(at + foldedQuery.size());
        // The occurrence ends where the next folded unit's source begins.
        qsizetype end = last < origins.size() ? origins[last] : text.size();
        while (end < text.size() && text.at(end).category() == QChar::Mark_NonSpacing) {
            ++end; // a combining mark belongs to the letter before it
        }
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
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 12); ++i) {
        const qsizetype at = lines.at(i).indexOf(mark);
        if (at < 0) {
            continue;
        }
        const QString first =
            trimBlanks(lines.at(i).mid(at + mark.size()).section(QStringLiteral(" – "), 0, 0));
        const QDateTime date = QDateTime::fromString(first, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (date.isValid()) {
            return date;
        }
    }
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
    static const QRegularExpression heading(
        QStringLiteral("^\\*\\*(.+?)\\*\\*(?:\\s*·\\s*\\d\\d:\\d\\d:\\d\\d)?\\s*$"));
    Speakers result;
    if (lines.isEmpty()) {
        return result;
    }
    result.speakers.reserve(static_cast<std::size_t>(lines.size()));
    result.headers.assign(static_cast<std::size_t>(lines.size()), false);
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
                current = kGenericSpeakers.contains(name) ? std::nullopt : std::optional(name);
            } else if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("# "))) {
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
        if (!line.startsWith(QStringLiteral("  →")) && colon >= 0) {
            const QString name = line.left(colon);
            const qsizetype length = Graphemes::count(name);
            if (length >= 1 && length <= 24 && !name.contains(QStringLiteral("http"))) {
                speaker = name;
            }
        }
        result.speakers.push_back(speaker);
    }
    return result;
}

bool KbSearch::hitOrder(const Hit& a, const Hit& b) {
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
        return nullptr;
    }
    if (cached.document && cached.modified == modified) {
        return &*cached.document;
    }
    // A file that could not be read is tried again at every check: it may have been
    // finished since within the same second.
    cached.document.reset();
    cached.modified = modified;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    // Stateless, so that a file cut short inside a character counts as unreadable.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) {
        return nullptr;
    }
    Document doc;
    doc.lines = text.split(u'\n');
    doc.date = documentDate(doc.lines, info.fileName());
    if (inTranscript) {
        Speakers speakers = transcriptSpeakers(doc.lines);
        doc.speakers = std::move(speakers.speakers);
        doc.headers = std::move(speakers.headers);
    }
    doc.folded = folded(text);
    doc.lineStarts.reserve(static_cast<std::size_t>(doc.lines.size()));
    doc.lineStarts.push_back(0);
    for (qsizetype at = doc.folded.indexOf(u'\n'); at >= 0;
         at = doc.folded.indexOf(u'\n', at + 1)) {
        doc.lineStarts.push_back(at + 1);
    }
    return &cached.document.emplace(std::move(doc));
}

void KbSearch::setSearching(bool searching) {
    if (searching == searching_) {
        return;
    }
    searching_ = searching;
    emit searchingChanged();
}

} // namespace corvela
