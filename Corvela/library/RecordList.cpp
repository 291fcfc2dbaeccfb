#include "library/RecordList.h"

#include "languages/L10n.h"
#include "languages/TextTrim.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace corvela {

namespace {

const QRegularExpression& stamp() {
    static const QRegularExpression expression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    return expression;
}

bool chinese() {
    return L10n::lang().startsWith(QStringLiteral("zh"));
}

QLocale interfaceLocale() {
    return QLocale(L10n::lang());
}

bool byName(const pelnor::KbFile& a, const pelnor::KbFile& b) {
    return a.name < b.name;
}

} // namespace

QString RecordList::recordKey(const pelnor::KbFile& file) {
    return QString::fromStdString(file.project) + u'/' + QString::fromStdString(file.name);
}

bool RecordList::hasFolderPart(const QString& name) {
    return name.indexOf(u'/') > 0;
}

bool RecordList::isRecord(const QString& name) {
    return !hasFolderPart(name) && stamp().match(name).hasMatch();
}

QString RecordList::recordTitle(const QString& name) {
    QString title = name;
    for (const QLatin1StringView extension :
         {QLatin1StringView(".md"), QLatin1StringView(".txt")}) {
        if (title.endsWith(extension, Qt::CaseInsensitive)) {
            title.chop(extension.size());
        }
    }
    if (const QRegularExpressionMatch match = stamp().match(title); match.hasMatch()) {
        title.remove(0, match.capturedLength());
    }
    return title;
}

std::optional<QDateTime> RecordList::recordDate(const QString& name) {
    QString stem = name;
    if (stem.endsWith(QStringLiteral(".md"))) {
        stem.chop(3);
    }
    const QRegularExpressionMatch match = stamp().match(stem);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDateTime date =
        QDateTime::fromString(trimBlanks(match.captured()), QStringLiteral("yyyy-MM-dd HHmm"));
    return date.isValid() ? std::optional(date) : std::nullopt;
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
        if (file.project == projectName && !stamp().match(name).hasMatch() &&
            name != QStringLiteral("词表.md") && !hasFolderPart(name)) {
            found.push_back(file);
        }
    }
    std::ranges::sort(found, byName);
    return found;
}

qint64 RecordList::daysBack(const QDateTime& date, const QDateTime& now) {
    return date.toLocalTime().date().daysTo(now.toLocalTime().date());
}

std::vector<RecordList::DateGroup>
RecordList::dateGroups(const std::vector<pelnor::KbFile>& records, const QSet<QString>& pinned,
                       const QDateTime& now) {
    std::vector<DateGroup> groups;
    const QString monthFormat =
        chinese() ? QStringLiteral("yyyy年M月") : QStringLiteral("MMMM yyyy");
    const QLocale locale = interfaceLocale();
    for (const pelnor::KbFile& file : records) {
        if (pinned.contains(recordKey(file))) {
            continue;
        }
        QString title;
        if (const auto date = recordDate(QString::fromStdString(file.name)); !date) {
            title = L10n::text(QStringLiteral("其他 / Other"));
        } else if (const qint64 days = daysBack(*date, now); days <= 0) {
            title = L10n::text(QStringLiteral("今天 / Today"));
        } else if (days == 1) {
            title = L10n::text(QStringLiteral("昨天 / Yesterday"));
        } else if (days <= 6) {
            title = L10n::text(QStringLiteral("前 7 天 / Previous 7 Days"));
        } else if (days <= 29) {
            title = L10n::text(QStringLiteral("前 30 天 / Previous 30 Days"));
        } else {
            title = locale.toString(*date, monthFormat);
        }
        const auto group =
            std::ranges::find_if(groups, [&](const DateGroup& g) { return g.title == title; });
        if (group == groups.end()) {
            groups.push_back({title, {file}});
        } else {
            group->files.push_back(file);
        }
    }
    return groups;
}

QString RecordList::rowDateText(const QDateTime& date, const QDateTime& now) {
    const qint64 days = daysBack(date, now);
    QString format;
    if (days <= 0) {
        format = QStringLiteral("HH:mm");
    } else if (days <= 6) {
        format = QStringLiteral("dddd HH:mm");
    } else {
        format = chinese() ? QStringLiteral("yyyy/M/d") : QStringLiteral("yyyy-MM-dd");
    }
    return interfaceLocale().toString(date.toLocalTime(), format);
}

} // namespace corvela
