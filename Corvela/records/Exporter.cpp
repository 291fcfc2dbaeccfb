/*
 * Renders one meeting record as Markdown, plain text, SRT, WebVTT or PDF, and can write the result
 * to a new folder. write() asks data() for the bytes, and data() picks the renderer for the
 * format. Both subtitle formats take their timing from cues(), which turns the single time of each
 * line into a start and an end; the PDF is first laid out as styled runs by pdfText() and then
 * paginated by PdfPages. No state is kept between calls.
 */
#include "records/Exporter.h"

#include "languages/InterfaceFont.h"
#include "languages/TextTrim.h"
#include "platform/desktop/WholeWrite.h"
#include "records/ExportFolder.h"
#include "records/PdfPages.h"
#include "records/TextLines.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvela {

namespace {

QString localStamp(const QDateTime& time, const QString& pattern) {
    return time.toLocalTime().toString(pattern);
}

// The time label of a timed record's line, or nothing.
QString timePrefix(bool timed, double seconds) {
    return timed ? QLatin1Char('[') + TranscriptRecord::timeText(seconds) + QStringLiteral("] ")
                 : QString();
}

// An empty translation counts as none, so no export writes a bare arrow or an empty line for it.
bool hasTranslation(const TranscriptRecord::Line& line) {
    return line.translation && !line.translation->isEmpty();
}

// True for an empty text too, as all_of() holds for an empty range.
bool isBlankText(QStringView text) {
    return std::ranges::all_of(text, [](QChar c) { return c.isSpace(); });
}

// A blank line ends a subtitle cue, so none may reach the file from a line's text: blank
// pieces are dropped, and a text with nothing left gives no line at all.
QString cueText(const QString& text) {
    // A text of one line is returned as it is, without splitting. Otherwise the pieces that hold
    // only white space go: "a\n\n b" becomes "a\n b". A lone "\r" is white space as well, so the
    // empty line of a text with "\r\n" endings is also dropped.
    if (!text.contains(QLatin1Char('\n'))) {
        return isBlankText(text) ? QString() : text;
    }
    QStringList kept;
    for (const auto& piece : text.split(QLatin1Char('\n'))) {
        if (!isBlankText(piece)) {
            kept.append(piece);
        }
    }
    return kept.join(QLatin1Char('\n'));
}

// The cue's text line (the speaker's prefix, then the text) and its translation's line; a
// line with nothing to show is left out.
template <typename Escape>
void appendCueLines(QString& out, const TranscriptRecord::Line& line, QStringView speakerStart,
                    QStringView speakerEnd, Escape escape) {
    const QString text = escape(cueText(line.text));
    // With a speaker the line is written even when the text is blank, since the marks around the
    // name already keep it from being an empty line. Without one, a blank text must write nothing,
    // or its newline would end the cue before the translation.
    if (line.speaker) {
        out += speakerStart;
        out += escape(cueText(*line.speaker));
        out += speakerEnd;
        out += text;
        out += QLatin1Char('\n');
    } else if (!text.isEmpty()) {
        out += text;
        out += QLatin1Char('\n');
    }
    if (hasTranslation(line)) {
        const QString translation = escape(cueText(*line.translation));
        if (!translation.isEmpty()) {
            out += translation;
            out += QLatin1Char('\n');
        }
    }
}

// WebVTT reads "<" as the start of a tag and "&" as the start of an entity.
QString vttEscaped(const QString& text) {
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('<')) &&
        !text.contains(QLatin1Char('>'))) {
        return text;
    }
    QString out = text;
    // "&" has to go first: replaced last, it would also hit the "&" of the entities just written
    // and turn "<" into "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// Every script in the interface language's CJK face, the program's own font, whose Latin
// letters match its ideographs, rather than in whatever font the fallback finds first. In the
// face's own forms: the forms its localized substitutions pick are glyphs the face's character
// map does not name, and the PDF writer's text map leaves them out, so digits could not be
// copied or searched.
QFont uiFont(const QString& family, double points, bool bold) {
    QFont font;
    font.setFamilies({family});
    font.setFeature(QFont::Tag("locl"), 0);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Hangul syllables, kana and the main block of ideographs. Rarer ideographs in the extension
// blocks are not counted, so readingSeconds() sees them only as parts of words.
bool isCjkScalar(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x4E00 && c <= 0x9FFF);
}

// Appends cueTime(): written by hand, as the subtitle exports write two for every line.
void appendCueTime(QString& out, double seconds, const QString& separator) {
    // Beyond this the milliseconds would not fit a 64-bit integer.
    constexpr double limit = 9e15;
    double scaled = seconds * 1000;
    // llround() has no defined result for NaN, infinity or a value outside its range, so those
    // become 0 before the call.
    long long ms = std::isfinite(scaled) && std::abs(scaled) < limit ? std::llround(scaled) : 0;
    // Each unit is what remains after the larger ones. For 3725.4 seconds, ms is 3725400: 1 hour,
    // 62 - 60 = 2 minutes, 3725 - 62 * 60 = 5 seconds and 400 left over, written "01:02:05,400".
    long long hours = ms / 3'600'000;
    long long minutes = ms / 60'000 - hours * 60;
    long long secs = ms / 1000 - (ms / 60'000) * 60;
    // Integer division truncates towards zero, so a negative time has parts that are zero or
    // negative. The digit arithmetic below would turn those into characters that are not digits,
    // whereas asprintf() writes them with their sign.
    if (ms < 0) {
        out += QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, secs) + separator +
               QString::asprintf("%03lld", ms % 1000);
        return;
    }
    // Large enough for any time that passes the limit: under 9e15 ms is under 2.5 billion hours,
    // so ten digits and ":MM:SS" take 16 characters.
    char text[40];
    char* at = text;
    // to_chars() does not pad, so the leading zero is added by hand. From 100 hours on the field
    // simply grows wider.
    if (hours < 10) {
        *at++ = '0';
    }
    at = std::to_chars(at, text + sizeof text, hours).ptr;
    for (long long part : {minutes, secs}) {
        *at++ = ':';
        *at++ = static_cast<char>('0' + part / 10);
        *at++ = static_cast<char>('0' + part % 10);
    }
    out += QLatin1StringView(text, at - text);
    out += separator;
    const long long fraction = ms % 1000;
    const char digits[3] = {static_cast<char>('0' + fraction / 100),
                            static_cast<char>('0' + fraction / 10 % 10),
                            static_cast<char>('0' + fraction % 10)};
    out += QLatin1StringView(digits, 3);
}

// Room for a subtitle file of the cues: their texts and about 64 characters of each cue's
// number, times and marks.
qsizetype cueFileSize(const std::vector<Exporter::Cue>& cues) {
    // Only a reservation that saves reallocations: escaping can make the text longer than this,
    // and the string then grows as usual.
    qsizetype size = 16;
    for (const auto& cue : cues) {
        size += cue.line.text.size() + 64;
        size += cue.line.speaker ? cue.line.speaker->size() : 0;
        size += cue.line.translation ? cue.line.translation->size() : 0;
    }
    return size;
}

} // namespace

std::expected<QString, QString> Exporter::write(const TranscriptRecord& record, ExportFormat format,
                                                const QString& language) {
    auto folder = ExportFolder::create();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Put in place only once whole: a full disk leaves no cut-off file that looks exported.
    QSaveFile file(*folder + QLatin1Char('/') + fileName(record, format));
    const QByteArray bytes = data(record, format, language);
    // The three steps run in order and stop at the first failure. commit() is what gives the file
    // its final name, so it must not run after an incomplete write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeWhole(file, bytes) ||
        !file.commit()) {
        const QString failure = file.fileName() + QStringLiteral(": ") + file.errorString();
        QDir().rmdir(*folder);
        return std::unexpected(failure);
    }
    return file.fileName();
}

QByteArray Exporter::data(const TranscriptRecord& record, ExportFormat format,
                          const QString& language) {
    switch (format) {
    case ExportFormat::markdown:
        return markdown(record).toUtf8();
    case ExportFormat::text:
        return text(record).toUtf8();
    case ExportFormat::srt:
        return srt(record).toUtf8();
    case ExportFormat::vtt:
        return vtt(record).toUtf8();
    case ExportFormat::pdf:
        break;
    }
    return pdf(record, language);
}

QString Exporter::fileName(const TranscriptRecord& record, ExportFormat format) {
    QString title = record.title;
    // A "/" would split the name into a folder and a file. The full-width forms keep the title
    // readable: "Q3/Plan: draft" becomes "Q3／Plan： draft".
    title.replace(QLatin1Char('/'), QStringLiteral("／"));
    title.replace(QLatin1Char(':'), QStringLiteral("："));
    // Only a title with no characters at all is replaced; one made of spaces stays as it is.
    if (title.isEmpty()) {
        title = QStringLiteral("transcript");
    }
    return localStamp(record.start, QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + title +
           QLatin1Char('.') + fileExtension(format);
}

QString Exporter::headerLines(const TranscriptRecord& record) {
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm");
    QString out = QStringLiteral("- 项目 / Project: ") + record.project + QLatin1Char('\n');
    out += QStringLiteral("- 时间 / Time: ") + localStamp(record.start, pattern) +
           QStringLiteral(" – ") + localStamp(record.end, pattern) + QLatin1Char('\n');
    // The one optional line of the header: a missing or empty location leaves it out, while the
    // project line is written even when the project is empty.
    if (record.location && !record.location->isEmpty()) {
        out += QStringLiteral("- 地点 / Location: ") + *record.location + QLatin1Char('\n');
    }
    out += QStringLiteral("- 来源 / Source: Corvela\n");
    return out;
}

QString Exporter::markdown(const TranscriptRecord& record) {
    QString out = QStringLiteral("# ") + record.title + QStringLiteral("\n\n");
    out += headerLines(record) + QLatin1Char('\n');
    if (record.notes && !record.notes->isEmpty()) {
        out += *record.notes + QStringLiteral("\n\n");
    }
    out += QStringLiteral("## 转写 / Transcript\n\n");
    const bool timed = record.isTimed();
    for (const auto& line : record.lines) {
        QString prefix = timePrefix(timed, line.t);
        if (line.speaker) {
            prefix += *line.speaker + QStringLiteral("：");
        }
        // The label is trimmed because a time label ends in a space, and Markdown does not take
        // "**" after a space as the end of bold text. The space that separates the label from the
        // text follows the marks instead.
        if (!prefix.isEmpty()) {
            out += QStringLiteral("**") + trimBlanks(prefix) + QStringLiteral("** ");
        }
        out += line.text;
        if (hasTranslation(line)) {
            // Two spaces before the newline are a hard line break in Markdown, so the translation
            // stays in the line's paragraph but starts on a row of its own.
            out += QStringLiteral("  \n　→ ") + *line.translation;
        }
        out += QStringLiteral("\n\n");
    }
    return out;
}

QString Exporter::text(const TranscriptRecord& record) {
    QString header = headerLines(record);
    header.remove(QStringLiteral("- "));
    return record.title + QLatin1Char('\n') + header + QLatin1Char('\n') + record.plainText();
}

// Counts 0.28 s for each CJK character and 0.4 s for each run of other text between spaces, then
// clamps the sum. Ten ideographs, a space and "ok" give cjk = 10 and two runs, one of which is
// taken off again: 2.8 + 0.4 = 3.2 s. An empty text gets the minimum, 1.2 s.
double Exporter::readingSeconds(const QString& text) {
    int cjk = 0;
    int words = 0;
    bool inWord = false;
    const QChar* units = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = units[i].unicode();
        // A surrogate pair is joined and judged as one character. The check on i + 1 keeps the
        // read inside the text, and an unpaired half is taken as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        if (isCjkScalar(c)) {
            ++cjk;
        }
        bool space = QChar::isSpace(c);
        if (!space && !inWord) {
            ++words;
        }
        inWord = !space;
    }
    // Runs are split at spaces only, so a run of CJK characters was counted as a word as well. One
    // is taken off for it; ten ideographs without a space therefore count 2.8 s and no words.
    if (cjk > 0) {
        words = std::max(0, words - 1);
    }
    return std::clamp(0.28 * cjk + 0.4 * words, 1.2, 12.0);
}

std::vector<Exporter::Cue> Exporter::cues(const TranscriptRecord& record) {
    std::vector<TranscriptRecord::Line> lines = record.lines;
    // Stable, so lines with equal times keep their order in the record. For an untimed record,
    // where no time is above 0, that order is all there is.
    std::ranges::stable_sort(lines, {}, &TranscriptRecord::Line::t);
    std::vector<Cue> out;
    out.reserve(lines.size());
    double previousEnd = 0;
    for (auto& line : lines) {
        // A line's time is where its cue ends, moved later if it falls less than 0.6 s after the
        // previous end. Short texts (1.2 s) at 5, 5.2 and 10 give 3.8–5, 5–5.6 and 8.8–10. Lines
        // that are all at 0 give 0–0.6, 0.6–1.2 and so on.
        double end = line.t <= previousEnd + 0.6 ? previousEnd + 0.6 : line.t;
        // The start goes back by the reading time but not past the previous end. As the reading
        // time is at least 1.2 s, only the previous end can shorten a cue, and the step above
        // keeps 0.6 s clear of it.
        double start = std::max(end - readingSeconds(line.text), previousEnd);
        // The line is moved out here, so its time and text have to be read before this.
        out.push_back(Cue{.start = start, .end = end, .line = std::move(line)});
        previousEnd = end;
    }
    return out;
}

QString Exporter::cueTime(double seconds, const QString& separator) {
    QString out;
    appendCueTime(out, seconds, separator);
    return out;
}

QString Exporter::srt(const TranscriptRecord& record) {
    const std::vector<Cue> all = cues(record);
    const QString comma = QStringLiteral(",");
    QString out;
    out.reserve(cueFileSize(all));
    int number = 0;
    for (const auto& cue : all) {
        out += QString::number(++number) + QLatin1Char('\n');
        appendCueTime(out, cue.start, comma);
        out += QLatin1StringView(" --> ");
        appendCueTime(out, cue.end, comma);
        out += QLatin1Char('\n');
        // SRT has no escapes, so the text passes through unchanged, and the speaker is plain text:
        // "Ann: Hello".
        appendCueLines(out, cue.line, {}, u": ", [](const QString& text) { return text; });
        // The blank line that ends the cue. A line with nothing to show still keeps its number and
        // times.
        out += QLatin1Char('\n');
    }
    return out;
}

QString Exporter::vtt(const TranscriptRecord& record) {
    const std::vector<Cue> all = cues(record);
    const QString dot = QStringLiteral(".");
    QString out;
    out.reserve(cueFileSize(all));
    out += QLatin1StringView("WEBVTT\n\n");
    for (const auto& cue : all) {
        appendCueTime(out, cue.start, dot);
        out += QLatin1StringView(" --> ");
        appendCueTime(out, cue.end, dot);
        out += QLatin1Char('\n');
        // The speaker becomes a WebVTT voice tag, "<v Ann>Hello". The name is escaped too, as a
        // ">" in it would close the tag early.
        appendCueLines(out, cue.line, u"<v ", u">", vttEscaped);
        out += QLatin1Char('\n');
    }
    return out;
}

// The runs are in reading order and meant to be joined as they are: newlines inside them make all
// the line breaks, so each run that ends a line must carry its own.
std::vector<Exporter::StyledRun> Exporter::pdfText(const TranscriptRecord& record,
                                                   const QString& language) {
    const QString family = InterfaceFont::cjkFamily(language);
    const QFont body = uiFont(family, 10.5, false);
    const QFont bold = uiFont(family, 10.5, true);
    const QFont title = uiFont(family, 18, true);
    const QFont meta = uiFont(family, 9, false);
    const QColor textGrey = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1);
    const QColor metaGrey = QColor::fromRgbF(0.45f, 0.45f, 0.45f, 1);

    std::vector<StyledRun> runs;
    runs.push_back({record.title + QLatin1Char('\n'), title, textGrey});
    QString header = headerLines(record);
    header.remove(QStringLiteral("- "));
    runs.push_back({header + QLatin1Char('\n'), meta, metaGrey});
    if (record.notes && !record.notes->isEmpty()) {
        QString notes = *record.notes;
        // The runs hold plain text, so Markdown's bold marks would otherwise show up as asterisks.
        notes.remove(QStringLiteral("**"));
        for (const auto& piece : splitLines(notes)) {
            if (piece.startsWith(QLatin1Char('#'))) {
                qsizetype at = 0;
                // Strips the marks and the spaces after them: "## Next steps" becomes a bold "Next
                // steps". The bound on `at` lets a line of only "#" end as an empty line.
                while (at < piece.size() &&
                       (piece[at] == QLatin1Char('#') || piece[at] == QLatin1Char(' '))) {
                    ++at;
                }
                runs.push_back({piece.mid(at) + QLatin1Char('\n'), bold, textGrey});
            } else {
                runs.push_back({piece + QLatin1Char('\n'), body, textGrey});
            }
        }
        runs.push_back({QStringLiteral("\n"), body, textGrey});
    }
    runs.push_back({QStringLiteral("转写 / Transcript\n\n"), bold, textGrey});
    const bool timed = record.isTimed();
    for (const auto& line : record.lines) {
        QString prefix = timePrefix(timed, line.t);
        if (line.speaker) {
            prefix += *line.speaker + QStringLiteral("：");
        }
        if (!prefix.isEmpty()) {
            // No newline here, so the text follows on the same line; the time label keeps its
            // trailing space to stand apart from it.
            runs.push_back({prefix, bold, textGrey});
        }
        runs.push_back({line.text + QLatin1Char('\n'), body, textGrey});
        if (hasTranslation(line)) {
            runs.push_back(
                {QStringLiteral("　→ ") + *line.translation + QLatin1Char('\n'), body, metaGrey});
        }
    }
    return runs;
}

QByteArray Exporter::pdf(const TranscriptRecord& record, const QString& language) {
    // Fonts and the PDF engine live in Qt GUI, which needs its application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return {};
    }
    // More threads than this gain little: joining the parts and their fonts costs its share.
    constexpr int maxThreads = 8;
    return PdfPages::render(pdfText(record, language),
                            std::min(QThread::idealThreadCount(), maxThreads));
}

} // namespace corvela
