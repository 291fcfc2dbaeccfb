// The rules inside the Teams screens that hold no view: the chat search, the icon of a chat's
// kind, and the times of the rows in words.

#include "languages/L10n.h"
#include "teams/screens/RelativeDate.h"
#include "teams/screens/TeamsChatListModel.h"
#include "teams/screens/TeamsChatPicker.h"
#include "teams/screens/TeamsMessageListModel.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Each chat has the same kind and no time, so a search result can differ only through the title
// and the preview. UTF-8 decoding keeps the accents of "Café" intact.
TeamsChat chat(const char* id, const char* title, const char* preview) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), QStringLiteral("group"),
            QString::fromUtf8(preview), std::nullopt};
}

QStringList ids(const QList<TeamsChat>& chats) {
    QStringList result;
    for (const TeamsChat& each : chats) {
        result << each.id;
    }
    return result;
}

// A hit in the preview does not rank below a hit in the title: the result is the loaded list with
// the misses left out. "design" finds a by its title and b by the preview "new DESIGN drafts".
TEST(TeamsChatSearch, KeepsTheLoadedOrderAndMatchesTitlesThenPreviewsIgnoringCaseNotMarks) {
    const QList<TeamsChat> chats{chat("a", "Design Review", ""),
                                 chat("b", "Bo", "new DESIGN drafts"), chat("c", "Café", "résumé"),
                                 chat("d", "Solo", "nothing")};
    // The query is not trimmed: a single space finds the two chats whose title or preview holds a
    // space, while an empty query keeps all four. "cafe" and "resume" find nothing, since an
    // accent counts as a difference.
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"", {"a", "b", "c", "d"}},
        {"design", {"a", "b"}},
        {" ", {"a", "b"}},
        {"CAFÉ", {"c"}},
        {"cafe", {}},
        {"resume", {}},
        {"zzz", {}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ids(TeamsChatPicker::filtered(chats, QString::fromUtf8(each.query))),
                  each.expected)
            << each.query;
    }
}

// The comparison is case-sensitive, so "Meeting" gets the fallback "person", as do an empty kind
// and one the app does not know.
TEST(TeamsChatRows, TheIconFollowsTheKindExactly) {
    EXPECT_EQ(TeamsChatListModel::symbol("meeting"), "video");
    EXPECT_EQ(TeamsChatListModel::symbol("group"), "group");
    for (const char* kind : {"oneOnOne", "", "Meeting", "unknownFutureValue"}) {
        EXPECT_EQ(TeamsChatListModel::symbol(QString::fromLatin1(kind)), "person") << kind;
    }
}

// Below a day the elapsed time is rounded down: 3599 seconds give 59 minutes. From there calendar
// days count: 9 March 23:00 is under three full days before 12 March 15:00, yet reads "3 days
// ago". A time slightly in the future reads "now".
TEST(TeamsRowTimes, SayHowLongAgoInTheInterfaceLanguage) {
    const QDateTime now(QDate(2025, 3, 12), QTime(15, 0), QTimeZone::UTC);
    const QTimeZone utc = QTimeZone::UTC;
    const struct {
        QDateTime time;
        const char* en;
        const char* zh;
    } cases[] = {
        {now.addSecs(30), "now", "现在"},
        {now.addSecs(-59), "now", "现在"},
        {now.addSecs(-60), "1 minute ago", "1 分钟前"},
        {now.addSecs(-3599), "59 minutes ago", "59 分钟前"},
        {now.addSecs(-7200), "2 hours ago", "2 小时前"},
        {QDateTime(QDate(2025, 3, 11), QTime(10, 0), utc), "yesterday", "昨天"},
        {QDateTime(QDate(2025, 3, 9), QTime(23, 0), utc), "3 days ago", "3 天前"},
        {QDateTime(QDate(2025, 3, 3), QTime(9, 0), utc), "last week", "上周"},
        {QDateTime(QDate(2025, 2, 19), QTime(9, 0), utc), "3 weeks ago", "3 周前"},
        {QDateTime(QDate(2025, 1, 20), QTime(9, 0), utc), "last month", "上个月"},
        {QDateTime(QDate(2024, 9, 1), QTime(9, 0), utc), "6 months ago", "6 个月前"},
        {QDateTime(QDate(2024, 1, 1), QTime(9, 0), utc), "last year", "去年"},
        {QDateTime(QDate(2021, 3, 1), QTime(9, 0), utc), "4 years ago", "4 年前"},
    };
    for (const auto& each : cases) {
        L10n::setLang("en");
        EXPECT_EQ(RelativeDate::text(each.time, now), each.en) << each.en;
        L10n::setLang("zh");
        EXPECT_EQ(RelativeDate::text(each.time, now), QString::fromUtf8(each.zh)) << each.en;
    }
    // The loop ends on "zh" and the language outlives it, so it is set back before the English
    // date below.
    L10n::setLang("en");
    EXPECT_EQ(TeamsMessageListModel::dateText(QDateTime(QDate(2025, 5, 1), QTime(22, 5), utc)),
              "May 1, 10:05 PM");
}

} // namespace
} // namespace corvela
