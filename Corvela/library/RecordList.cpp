/*
 * Sorts a project's files into records and documents by the shape of their names and words the
 * dates shown for records. The stamp test at the front of a name decides everything: records
 * requires it, documents refuses it, so no file lands in both lists. The digits are then read into
 * a day and time, from which dateGroups picks a heading and rowDateText a row's label, both by
 * counting calendar days back from today. dateGroups expects the order that records gives, newest
 * first, because it neither sorts the files nor the groups. Nothing is kept between calls.
 */
#include "library/RecordList.h"

#include "languages/L10n.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace corvela {

namespace {

// Whether `name` begins with the record stamp "yyyy-MM-dd HHmm " (ASCII digits), checked
// by hand: the list tests every file of a project at every change.
bool hasStamp(QStringView name) {
    // In the form a 'd' stands for one ASCII digit and any other character for itself. The array's
    // size counts the closing null, hence the minus one, which leaves 16 characters with the final
    // blank.
    static constexpr char16_t form[] = u"dddd-dd-dd dddd ";
    constexpr qsizetype length = std::size(form) - 1;
    if (name.size() < length) {
        return false;
    }
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = name.at(i).unicode();
        // Shape only, not the calendar: "2024-13-40 9999 x" passes here and is refused later by
        // stampOf.
        if (form[i] == u'd' ? (c < u'0' || c > u'9') : c != form[i]) {
            return false;
        }
    }
    return true;
}

bool chinese() {
    // A prefix test, so a tag with a region such as "zh-CN" counts too.
    return L10n::lang().startsWith(QStringLiteral("zh"));
}

QLocale interfaceLocale() {
    return QLocale(L10n::lang());
}

bool byName(const pelnor::KbFile& a, const pelnor::KbFile& b) {
    return a.name < b.name;
}

// The day and time of a record's stamp, its digits read at their fixed places: a list of
// thousands of records stays quick, where a date parser and local times are not.
std::optional<std::pair<QDate, QTime>> stampOf(QStringView name) {
    if (name.endsWith(QStringLiteral(".md"))) {
        name.chop(3);
    }
    if (!hasStamp(name)) {
        return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype length) {
        return name.mid(from, length).toInt();
    };
    // In "2024-03-05 1430 Plan" the fields start at 0, 5, 8, 11 and 13, giving 2024, 3, 5, 14 and
    // 30. hasStamp has proved these places to be digits, so toInt cannot fail.
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(13, 2));
    // A name such as "2024-02-30 1000 x" has the stamp's shape but no real day. It stays a record
    // for isRecord, yet has no date and falls under the heading for undated ones.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return std::pair(date, time);
}

} // namespace

QString RecordList::recordKey(const pelnor::KbFile& file) {
    return QString::fromStdString(file.project) + u'/' + QString::fromStdString(file.name);
}

bool RecordList::hasFolderPart(const QString& name) {
    // Both -1 (no slash) and 0 (a leading slash) mean no folder part.
    return name.indexOf(u'/') > 0;
}

bool RecordList::isRecord(const QString& name) {
    return !hasFolderPart(name) && hasStamp(name);
}

QString RecordList::recordTitle(const QString& name) {
    QString title = name;
    // Each ending is tried once and in this order: "a.txt.md" becomes "a", while "a.md.txt"
    // becomes "a.md".
    for (const QLatin1StringView extension :
         {QLatin1StringView(".md"), QLatin1StringView(".txt")}) {
        if (title.endsWith(extension, Qt::CaseInsensitive)) {
            title.chop(extension.size());
        }
    }
    if (hasStamp(title)) {
        // 16 is the length of the stamp that hasStamp tests, its last blank included; change the
        // two together. "2024-03-05 1430 Plan.md" gives "Plan", and a name that is only a stamp
        // gives an empty title.
        title.remove(0, 16);
    }
    return title;
}

std::optional<std::pair<QDate, QTime>> RecordList::recordStamp(QStringView name) {
    return stampOf(name);
}

std::optional<QDateTime> RecordList::recordDate(const QString& name) {
    const auto stamped = stampOf(name);
    return stamped ? std::optional(QDateTime(stamped->first, stamped->second)) : std::nullopt;
}

std::vector<pelnor::KbFile> RecordList::records(const std::vector<pelnor::KbFile>& files,
                                                const QString& project, const QString& query,
                                                const QHash<QString, QString>& snippets) {
    const std::string projectName = project.toStdString();
    std::vector<pelnor::KbFile> found;
    for (const pelnor::KbFile& file : files) {
        if (file.project != projectName) {
            continue;
        }
        const QString name = QString::fromStdString(file.name);
        if (!isRecord(name)) {
            continue;
        }
        // The snippet is looked up only when the title does not match; a record with neither a
        // matching title nor a snippet is dropped.
        if (!query.isEmpty() && !recordTitle(name).contains(query, Qt::CaseInsensitive)) {
            const auto snippet = snippets.constFind(recordKey(file));
            if (snippet == snippets.constEnd() || !snippet->contains(query, Qt::CaseInsensitive)) {
                continue;
            }
        }
        found.push_back(file);
    }
    // Byte order of UTF-8 is code point order: plain text, no collation.
    std::ranges::sort(found, [](const auto& a, const auto& b) { return byName(b, a); });
    return found;
}

std::vector<pelnor::KbFile> RecordList::documents(const std::vector<pelnor::KbFile>& files,
                                                  const QString& project) {
    const std::string projectName = project.toStdString();
    std::vector<pelnor::KbFile> found;
    for (const pelnor::KbFile& file : files) {
        const QString name = QString::fromStdString(file.name);
        // Excludes by shape alone, as isRecord does, so a file with an impossible date is not
        // listed here as well.
        if (file.project == projectName && !hasStamp(name) && name != QStringLiteral("词表.md") &&
            !hasFolderPart(name)) {
            found.push_back(file);
        }
    }
    std::ranges::sort(found, byName);
    return found;
}

std::vector<RecordList::DateGroup>
RecordList::dateGroups(const std::vector<pelnor::KbFile>& records, const QSet<QString>& pinned,
                       const QDateTime& now) {
    const QString other = L10n::text(QStringLiteral("其他 / Other"));
    const QString today = L10n::text(QStringLiteral("今天 / Today"));
    const QString yesterday = L10n::text(QStringLiteral("昨天 / Yesterday"));
    const QString week = L10n::text(QStringLiteral("前 7 天 / Previous 7 Days"));
    const QString month = L10n::text(QStringLiteral("前 30 天 / Previous 30 Days"));
    const QString monthFormat =
        chinese() ? QStringLiteral("yyyy年M月") : QStringLiteral("MMMM yyyy");
    const QLocale locale = interfaceLocale();
    const QDate nowDay = now.toLocalTime().date();
    // Months run from 1 to 12, so keys never collide: December 2024 is 24300 and January 2025 is
    // 24301.
    QHash<int, QString> months; // year * 12 + month, formatted once
    std::vector<DateGroup> groups;
    QHash<QString, std::size_t> groupOf;
    for (const pelnor::KbFile& file : records) {
        if (pinned.contains(recordKey(file))) {
            continue;
        }
        QString title;
        const auto stamped = stampOf(QString::fromStdString(file.name));
        const QDate day = stamped ? stamped->first : QDate();
        if (!stamped) {
            title = other;
        } else if (const qint64 days = day.daysTo(nowDay); days <= 0) {
            // Zero or negative: a record stamped in the future also counts as today.
            title = today;
        } else if (days == 1) {
            title = yesterday;
        } else if (days <= 6) {
            // Two to six days back; with today and yesterday that makes seven calendar days. The
            // next case takes days 7 to 29 in the same way.
            title = week;
        } else if (days <= 29) {
            title = month;
        } else {
            const int key = day.year() * 12 + day.month();
            auto found = months.constFind(key);
            if (found == months.constEnd()) {
                found = months.insert(key, locale.toString(day, monthFormat));
            }
            title = *found;
        }
        // The heading text itself is the key, and the map holds positions, which stay valid while
        // the vector grows.
        if (const auto found = groupOf.constFind(title); found != groupOf.constEnd()) {
            groups[*found].files.push_back(file);
        } else {
            groupOf.insert(title, groups.size());
            groups.push_back({title, {file}});
        }
    }
    return groups;
}

QString RecordList::rowDateText(const QDateTime& date, const QDateTime& now) {
    const QDateTime local = date.toLocalTime();
    return rowDateText(local.date(), local.time(), now.toLocalTime().date());
}

QString RecordList::rowDateText(const QDate& day, const QTime& time, const QDate& today) {
    const qint64 days = day.daysTo(today);
    // Written out directly: the list formats one date per row.
    const QString clock = QStringLiteral("%1:%2")
                              .arg(time.hour(), 2, 10, QLatin1Char('0'))
                              .arg(time.minute(), 2, 10, QLatin1Char('0'));
    // A future day shows its clock time alone, in step with the grouping.
    if (days <= 0) {
        return clock;
    }
    if (days <= 6) {
        // One to six days back, where a weekday name cannot be mistaken for today's.
        return interfaceLocale().dayName(day.dayOfWeek()) + u' ' + clock;
    }
    // 5 March 2024 reads "2024/3/5" in Chinese and "2024-03-05" otherwise.
    return chinese() ? QStringLiteral("%1/%2/%3").arg(day.year()).arg(day.month()).arg(day.day())
                     : QStringLiteral("%1-%2-%3")
                           .arg(day.year(), 4, 10, QLatin1Char('0'))
                           .arg(day.month(), 2, 10, QLatin1Char('0'))
                           .arg(day.day(), 2, 10, QLatin1Char('0'));
}

} // namespace corvela
