/*
 * Takes action items out of Markdown notes, saves items as reminders, and turns notes into a mail
 * draft. actionItems() reads line by line with one piece of state, whether an action section is
 * open, and passes each hit through cleanItem(). Its list fits addReminders(), which runs the
 * store on a worker thread. The mail path is separate: mailBody() strips the notes' markup,
 * mailDraftUrl() shortens and encodes the text, and openMailDraft() opens the result.
 */
#include "records/RemindersExport.h"

#include "languages/Graphemes.h"
#include "records/TextLines.h"

#include "languages/TextTrim.h"

#include "languages/Wording.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace corvela {

namespace {

// Markers for list items outside an action section, matched from the item's first character and in
// exact case. The colon may stand inside or outside the bold marks.
const QStringList& actionMarkers() {
    static const QStringList markers{QStringLiteral("**Action:**"), QStringLiteral("**Action**:"),
                                     QStringLiteral("**待办：**"),  QStringLiteral("**待办**："),
                                     QStringLiteral("待办："),      QStringLiteral("待办:"),
                                     QStringLiteral("Action:"),     QStringLiteral("行动项：")};
    return markers;
}

QRegularExpression unicodePattern(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// A fully bold line counts as a heading only below 40 UTF-16 units; a longer one is body text,
// which closes an action section.
bool isHeading(const QString& line) {
    return line.startsWith(QLatin1Char('#')) ||
           (line.startsWith(QStringLiteral("**")) && line.endsWith(QStringLiteral("**")) &&
            line.size() < 40);
}

// The first `count` user-perceived characters of `text`.
} // namespace

QString RemindersExport::Failure::localizedDescription() const {
    return wording().text();
}

Wording RemindersExport::Failure::wording() const {
    if (kind == Kind::store) {
        return Wording::of(storeError);
    }
    return Wording::of(
        QStringLiteral("没有提醒事项权限：系统设置 → 默认应用程序 → 日历 / No Reminders access: "
                       "System Settings → Default Applications → Calendar"));
}

// Under "## Action items", the line "- Send the draft (12:30)" gives "Send the draft". A line
// "Thanks." then closes the section, so a following "- Lunch" is ignored while "- Action: book a
// room" gives "book a room". Blank lines leave the section open.
QStringList RemindersExport::actionItems(const QString& notes) {
    QStringList items;
    bool inSection = false;
    for (const auto& raw : splitLines(notes)) {
        const QString line = trimBlanks(raw);
        if (line.isEmpty()) {
            continue;
        }
        if (isHeading(line)) {
            const QString lower = line.toLower();
            inSection = lower.contains(QStringLiteral("待办")) ||
                        lower.contains(QStringLiteral("行动")) ||
                        lower.contains(QStringLiteral("action"));
            continue;
        }
        auto text = listItemText(line);
        if (!text) {
            inSection = false;
            continue;
        }
        if (inSection) {
            items.append(cleanItem(*text));
            continue;
        }
        for (const auto& marker : actionMarkers()) {
            if (text->startsWith(marker)) {
                items.append(cleanItem(text->mid(marker.size())));
                break;
            }
        }
    }
    // Compared after cleaning, so two items that differ only in their time link count as one. The
    // first keeps its place.
    QStringList unique;
    QSet<QString> seen;
    for (const auto& item : items) {
        if (!item.isEmpty() && !seen.contains(item)) {
            seen.insert(item);
            unique.append(item);
        }
    }
    return unique;
}

std::optional<QString> RemindersExport::listItemText(const QString& line) {
    for (const char* marker : {"- ", "* ", "• "}) {
        if (line.startsWith(QString::fromUtf8(marker))) {
            return line.mid(2);
        }
    }
    // Blank space after the mark is required: "3) Call Ann" gives "Call Ann", but "2.5 million" is
    // no list item.
    static const QRegularExpression numbered = unicodePattern("^\\d+[.)]\\s+");
    if (auto match = numbered.match(line); match.hasMatch()) {
        return line.mid(match.capturedLength());
    }
    return std::nullopt;
}

QString RemindersExport::cleanItem(const QString& item) {
    static const QRegularExpression timeLink =
        unicodePattern("\\[\\d{1,2}:\\d{2}(:\\d{2})?\\]\\(pelnor://[^)]*\\)");
    static const QRegularExpression clockTime = unicodePattern("\\(\\d{1,2}:\\d{2}(:\\d{2})?\\)");
    QString text = item;
    text.remove(timeLink);
    text.remove(clockTime);
    text.remove(QStringLiteral("**"));
    // Trimmed before the edges are cut: "Send draft, " as left by a removed time link becomes
    // "Send draft," and then "Send draft".
    text = text.trimmed();
    static const QString edges = QStringLiteral("，,;；");
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && edges.contains(text[first])) {
        ++first;
    }
    while (last > first && edges.contains(text[last - 1])) {
        --last;
    }
    return text.sliced(first, last - first);
}

QCoro::Task<std::expected<int, RemindersExport::Failure>>
RemindersExport::addReminders(QStringList items, QString note,
                              std::shared_ptr<ReminderStore> store) {
    co_return co_await QtConcurrent::run([items, note, store]() -> std::expected<int, Failure> {
        if (!store->hasAccess()) {
            return std::unexpected(Failure{.kind = Failure::Kind::denied});
        }
        for (const auto& item : items) {
            if (auto saved = store->save(item, note); !saved) {
                return std::unexpected(
                    Failure{.kind = Failure::Kind::store, .storeError = saved.error()});
            }
        }
        // Reached when every save has succeeded; the first failed save returns without a commit.
        // An empty list still commits and yields 0.
        if (auto committed = store->commit(); !committed) {
            return std::unexpected(
                Failure{.kind = Failure::Kind::store, .storeError = committed.error()});
        }
        return int(items.size());
    });
}

QString RemindersExport::mailBody(const QString& title, const QString& notes) {
    QString text = notes;
    const QStringList lines = notes.split(QLatin1Char('\n'));
    qsizetype consumed = 0;
    for (const auto& line : lines) {
        // The offset just after this line's feed. For "\n*Draft*\n\nText" it is 9 at the status
        // line, so mid(9) is "\nText" and the leading break is then cut off. On a last line
        // without a feed it is one past the end, and mid() gives an empty string.
        consumed += line.size() + 1;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        // A status line in italics; a bold first line ("**Summary**") is content and stays.
        if (trimmed.startsWith(QLatin1Char('*')) && trimmed.endsWith(QLatin1Char('*')) &&
            !trimmed.startsWith(QStringLiteral("**"))) {
            text = notes.mid(consumed);
            qsizetype first = 0;
            qsizetype last = text.size();
            auto isBreak = [](QChar ch) {
                return ch == QLatin1Char('\n') || ch == QLatin1Char('\r');
            };
            while (first < last && isBreak(text[first])) {
                ++first;
            }
            while (last > first && isBreak(text[last - 1])) {
                --last;
            }
            text = text.sliced(first, last - first);
        }
        break;
    }
    static const QRegularExpression timeLink =
        unicodePattern("\\[(\\d{1,2}:\\d{2}(:\\d{2})?)\\]\\(pelnor://[^)]*\\)");
    // Here the time stays as plain text, where cleanItem() drops it.
    text.replace(timeLink, QStringLiteral("\\1"));
    text.remove(QStringLiteral("**"));
    return title + QStringLiteral("\n\n") + text + QStringLiteral("\n\n— Corvela");
}

QUrl RemindersExport::mailDraftUrl(const QString& subject, const QString& body) {
    // Cut before encoding, so no percent sequence is split. The limit counts characters, not
    // bytes: a Chinese character of three UTF-8 bytes takes nine in the URL. Encoding also keeps
    // an "&" in the text from ending the body.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(subject) +
                             "&body=" + QUrl::toPercentEncoding(Graphemes::first(body, 6000));
    return QUrl::fromEncoded("mailto:?" + query, QUrl::StrictMode);
}

void RemindersExport::openMailDraft(const QString& subject, const QString& body,
                                    UrlOpener& opener) {
    // A malformed URL comes back invalid from the strict parse, and then nothing is opened.
    const QUrl url = mailDraftUrl(subject, body);
    if (url.isValid()) {
        (void)opener.open(url);
    }
}

} // namespace corvela
