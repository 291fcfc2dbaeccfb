/*
 * Checks how action items are found in meeting notes and handed on, as a mail draft or as
 * reminders. The text functions are tested directly with sample notes. Reminders go through the
 * ReminderStore interface, once with a fake that can refuse access or fail and once with the store
 * that writes a calendar file, whose content is read back with libical. Fakes stand in for the URL
 * opener and the clock, so no mail or calendar program starts and the time stamps are known.
 */
#include "records/RemindersExport.h"
#include "records/ExportFolder.h"

#include "FakeClock.h"
#include "RecordsTestSupport.h"
#include "languages/L10n.h"
#include "platform/desktop/FakeUrlOpener.h"
#include "platform/reminders/FakeReminderStore.h"
#include "platform/reminders/IcsReminderStore.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <libical/ical.h>

namespace corvela {
namespace {

// The application object is made once for the suite; QCoro::waitFor runs an event loop, which
// needs it.
class Reminders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }
};

// Under a heading about actions each list item counts; elsewhere an item needs its own marker. The
// marker is dropped outside a section but stays as text inside one, as the two "send the deck"
// cases show. After "Some paragraph." the section is over, so "second" is lost and "third" is
// found by its marker. Items that are empty after cleaning, such as a lone time link, are left
// out, and repeats are kept once.
TEST_F(Reminders, FindsActionItemsInSectionsAndByMarker) {
    struct Case {
        const char* name;
        const char* notes;
        QStringList items;
    } cases[] = {
        {"heading section",
         "## 待办事项\n- 发送报告 (10:30)\n2) 约下次会议\n",
         {QStringLiteral("发送报告"), QStringLiteral("约下次会议")}},
        {"marker outside a section",
         "## Summary\n- **Action:** send the deck；\n- just a point\n",
         {QStringLiteral("send the deck")}},
        {"marker inside a section",
         "## Action items\n- **Action:** send the deck；\n",
         {QStringLiteral("Action: send the deck")}},
        {"a paragraph ends the section",
         "### Next steps and actions\n- first\nSome paragraph.\n- second\n- 待办：third\n",
         {QStringLiteral("first"), QStringLiteral("third")}},
        {"blank lines keep the section",
         "**待办**\n\n- one\n\n* two\n• three\n",
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}},
        {"a long bold line is no heading",
         "**This bold sentence about actions is far too long to be a heading**\n- item\n",
         {}},
        {"duplicates and empties",
         "## TODO 待办\n- again\n- again\n- **\n- [09:30](pelnor://t/1)\n",
         {QStringLiteral("again")}},
        {"time links go",
         "## 行动项\n- call Bob [09:30:15](pelnor://t/1740800000), today\n",
         {QStringLiteral("call Bob , today")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemindersExport::actionItems(QString::fromUtf8(c.notes)), c.items) << c.name;
    }
}

// A bullet or number makes a list item only when a blank follows it. Cleaning removes bold marks,
// a bracketed time and trailing punctuation, both ASCII and full width.
TEST_F(Reminders, ListItemsAndCleaning) {
    EXPECT_EQ(RemindersExport::listItemText(QStringLiteral("12. twelve")),
              QStringLiteral("twelve"));
    EXPECT_EQ(RemindersExport::listItemText(QStringLiteral("• dot")), QStringLiteral("dot"));
    EXPECT_FALSE(RemindersExport::listItemText(QStringLiteral("-no space")));
    EXPECT_FALSE(RemindersExport::listItemText(QStringLiteral("3.no space")));
    EXPECT_EQ(RemindersExport::cleanItem(QStringLiteral(" **Ship** v2(9:05)，;")),
              QStringLiteral("Ship v2"));
}

// Unlike an action item, the mail text keeps a linked time as plain "09:30". The italic status
// line goes together with the blank lines around it, but a bold first line is content and only
// loses its marks.
TEST_F(Reminders, MailBodyDropsTheStatusLineAndKeepsClockTexts) {
    const QString notes = QStringLiteral(
        "\n*整理中 / Finalizing…*\n\n## Notes\n- **Decided** at [09:30](pelnor://t/17)\n");
    EXPECT_EQ(RemindersExport::mailBody(QStringLiteral("Weekly"), notes).toStdString(),
              "Weekly\n\n## Notes\n- Decided at 09:30\n\n— Corvela");
    EXPECT_EQ(RemindersExport::mailBody(QStringLiteral("T"), QStringLiteral("**Summary**\ntext"))
                  .toStdString(),
              "T\n\nSummary\ntext\n\n— Corvela");
}

TEST_F(Reminders, MailLinkIsEncodedAndCut) {
    // These characters have a meaning in a URL: an unescaped "&" would end the subject and "#"
    // would start the fragment. A plus sign must be escaped too, since some readers turn it into a
    // blank.
    const QString subject = QStringLiteral("会议纪要：R&D + Q=1 #2");
    // The cut falls inside a two-scalar emoji, which stays whole.
    const QString body = QString(5999, QLatin1Char('a')) + QStringLiteral("👍🏽&end");
    QUrl url = RemindersExport::mailDraftUrl(subject, body);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_FALSE(url.toEncoded().contains('+'));
    QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QString(5999, QLatin1Char('a')) + QStringLiteral("👍🏽"));

    FakeUrlOpener opener;
    RemindersExport::openMailDraft(subject, QStringLiteral("short"), opener);
    ASSERT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(QUrlQuery(opener.opened()[0]).queryItemValue(QStringLiteral("body")),
              QStringLiteral("short"));
}

// Adds the same two items to the given store and blocks until the coroutine ends, giving the
// number added or the failure.
std::expected<int, RemindersExport::Failure> add(std::shared_ptr<ReminderStore> store) {
    return QCoro::waitFor(RemindersExport::addReminders(
        {QStringLiteral("one"), QStringLiteral("two")}, QStringLiteral("From the session"), store));
}

TEST_F(Reminders, AddsEveryItemThenCommitsOnce) {
    auto store = std::make_shared<FakeReminderStore>();
    EXPECT_EQ(add(store), 2);
    EXPECT_TRUE(store->committed());
    ASSERT_EQ(store->saved().size(), 2u);
    EXPECT_EQ(store->saved()[1],
              std::pair(QStringLiteral("two"), QStringLiteral("From the session")));
}

TEST_F(Reminders, ReportsDeniedAccessAndStoreErrors) {
    auto denied = std::make_shared<FakeReminderStore>();
    denied->setAccess(false);
    auto refused = add(denied);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, RemindersExport::Failure::Kind::denied);
    // The language is changed after the failure was made, and the text still comes out in Chinese:
    // the description is built when it is asked for, not when the failure occurs.
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(refused.error().localizedDescription(),
              QStringLiteral("没有提醒事项权限：系统设置 → 默认应用程序 → 日历"));
    EXPECT_TRUE(denied->saved().empty());

    // An error while saving must leave the store uncommitted, and the store's own message is
    // passed on untranslated.
    auto failingSave = std::make_shared<FakeReminderStore>();
    failingSave->failSaveAt(1, QStringLiteral("disk full"));
    auto saveFailed = add(failingSave);
    ASSERT_FALSE(saveFailed.has_value());
    EXPECT_EQ(saveFailed.error().localizedDescription(), QStringLiteral("disk full"));
    EXPECT_FALSE(failingSave->committed());

    auto failingCommit = std::make_shared<FakeReminderStore>();
    failingCommit->failCommit(QStringLiteral("no commit"));
    EXPECT_EQ(add(failingCommit).error().storeError, QStringLiteral("no commit"));
}

TEST_F(Reminders, TheCalendarFileHoldsOneTodoPerItem) {
    QTemporaryDir temp;
    // Makes the export folder appear inside this test's own directory. The variable is removed
    // again before the first ASSERT, so an early return cannot leave it set for later tests.
    qputenv("TMPDIR", temp.path().toUtf8());
    auto opener = std::make_shared<FakeUrlOpener>();
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    auto store = std::make_shared<IcsReminderStore>(opener, &ExportFolder::create, clock);
    EXPECT_FALSE(store->hasAccess());
    // Access here means that some program handles calendar files; before this line the store
    // reports none.
    opener->setHandlers({QStringLiteral("text/calendar")});
    EXPECT_EQ(add(store), 2);
    qunsetenv("TMPDIR");

    ASSERT_EQ(opener->opened().size(), 1);
    const QString path = opener->opened()[0].toLocalFile();
    // The canonical path is compared because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_TRUE(path.startsWith(QDir(temp.path()).canonicalPath() + QStringLiteral("/export-")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    icalcomponent* calendar = icalparser_parse_string(file.readAll().constData());
    ASSERT_NE(calendar, nullptr);
    QStringList summaries;
    for (icalcomponent* todo = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT);
         todo; todo = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT)) {
        // The summary is copied, because libical's string belongs to the component that is freed
        // after the loop.
        summaries.append(QString::fromUtf8(icalcomponent_get_summary(todo)));
        EXPECT_STREQ(icalcomponent_get_description(todo), "From the session");
        EXPECT_EQ(icaltime_as_timet(icalcomponent_get_dtstamp(todo)), 1'700'000'000);
    }
    icalcomponent_free(calendar);
    EXPECT_EQ(summaries, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    // A file that was written but could not be opened counts as a failure, not as two added items.
    opener->setOpens(false);
    auto unopened = add(store);
    ASSERT_FALSE(unopened.has_value());
    EXPECT_TRUE(unopened.error().storeError.contains(QStringLiteral("did not open")));
}

} // namespace
} // namespace corvela
