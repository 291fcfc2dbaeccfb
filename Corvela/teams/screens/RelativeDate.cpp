/*
 * Picks a phrase by walking thresholds from the smallest up, first on elapsed seconds, then from
 * 24 hours on calendar days. Each branch relies on the ones above having returned, so their order
 * matters.
 */
#include "teams/screens/RelativeDate.h"

#include "languages/L10n.h"

#include <QTimeZone>

namespace corvela {

namespace {

// "1 minute ago" or "3 minutes ago" in English; Chinese has one form.
QString ago(qint64 count, const char* zh, const char* one, const char* many) {
    return L10n::pair(QString::fromUtf8(zh), QString::fromUtf8(count == 1 ? one : many),
                      {QString::number(count)});
}

} // namespace

QString RelativeDate::text(const QDateTime& time, const QDateTime& now) {
    // Whole units are cut, not rounded: 119 seconds read as 1 minute.
    const qint64 seconds = std::max<qint64>(0, time.secsTo(now));
    if (seconds < 60) {
        return L10n::text(QStringLiteral("现在 / now"));
    }
    if (seconds < 3600) {
        return ago(seconds / 60, "%d 分钟前", "%d minute ago", "%d minutes ago");
    }
    if (seconds < 86400) {
        return ago(seconds / 3600, "%d 小时前", "%d hour ago", "%d hours ago");
    }
    // Days count by the calendar of `now`'s time zone: yesterday evening is yesterday.
    const qint64 days = time.toTimeZone(now.timeZone()).date().daysTo(now.date());
    // Zero is possible: on a 25-hour day, 24 hours after midnight is still the same date.
    if (days <= 1) {
        return L10n::text(QStringLiteral("昨天 / yesterday"));
    }
    if (days < 7) {
        return ago(days, "%d 天前", "%d day ago", "%d days ago");
    }
    if (days < 14) {
        return L10n::text(QStringLiteral("上周 / last week"));
    }
    if (days < 30) {
        return ago(days / 7, "%d 周前", "%d week ago", "%d weeks ago");
    }
    if (days < 60) {
        return L10n::text(QStringLiteral("上个月 / last month"));
    }
    if (days < 365) {
        // A month counts as 30 days and a year as 365, so 59 days are "last month", 60 are 2
        // months and 364 are 12 months.
        return ago(days / 30, "%d 个月前", "%d month ago", "%d months ago");
    }
    if (days < 730) {
        return L10n::text(QStringLiteral("去年 / last year"));
    }
    return ago(days / 365, "%d 年前", "%d year ago", "%d years ago");
}

} // namespace corvela
