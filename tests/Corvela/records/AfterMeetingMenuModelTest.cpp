/*
 * Runs the menu model against fake reminder and URL services, so an export or a mail draft can be
 * checked by what reached the fakes. The fixture owns the notes, the store and the opener, and the
 * model gets at the notes and the store through callbacks. A test can therefore change them after
 * the model is built and see what the next refresh or export makes of it.
 */
#include "records/AfterMeetingMenuModel.h"

#include "RecordsTestSupport.h"
#include "languages/L10n.h"
#include "platform/desktop/FakeUrlOpener.h"
#include "platform/reminders/FakeReminderStore.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace corvela {
namespace {

class AfterMeetingMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }
    // The expected strings below are English, so the language is set before each test.
    void SetUp() override { L10n::setLang(QStringLiteral("en")); }

    std::unique_ptr<AfterMeetingMenuModel> menu() {
        // The callbacks capture the fixture, so a model must not outlive the test that made it.
        return std::make_unique<AfterMeetingMenuModel>([this] { return notes; },
                                                       [] { return QStringLiteral("Weekly"); },
                                                       false, [this] { return store; }, opener);
    }

    QString notes = QStringLiteral("## Action items\n- send the deck\n- book a room\n");
    std::shared_ptr<FakeReminderStore> store = std::make_shared<FakeReminderStore>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
};

TEST_F(AfterMeetingMenu, ItemsFollowTheNotesWhenTheMenuOpens) {
    auto model = menu();
    EXPECT_EQ(model->remindersItemText(), QStringLiteral("2 action items → Reminders"));
    EXPECT_TRUE(model->remindersEnabled());
    EXPECT_TRUE(model->mailEnabled());
    // Only blanks and a newline: such notes count as empty, which turns off mail as well as
    // reminders.
    notes = QStringLiteral(" \n");
    model->refresh();
    EXPECT_EQ(model->actionItemCount(), 0);
    EXPECT_FALSE(model->remindersEnabled());
    EXPECT_FALSE(model->mailEnabled());
}

TEST_F(AfterMeetingMenu, RemindersExportReportsItsOutcomeAndFreesTheItem) {
    auto model = menu();
    // The fake store can answer before exportReminders() returns, so the busy states are
    // recorded as they are announced rather than read afterwards.
    std::vector<std::pair<bool, bool>> busyAndEnabled;
    QObject::connect(model.get(), &AfterMeetingMenuModel::busyChanged, [&] {
        busyAndEnabled.emplace_back(model->busy(), model->remindersEnabled());
    });
    // Runs the event loop until the coroutine is done, so the message and the saved items are
    // final below.
    QCoro::waitFor(model->exportReminders());
    EXPECT_EQ(busyAndEnabled, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_EQ(model->message(), QStringLiteral("2 added to Reminders"));
    ASSERT_EQ(store->saved().size(), 2u);
    EXPECT_EQ(store->saved()[0].second, QStringLiteral("From the session \"Weekly\" (Corvela)"));
    model->dismissMessage();
    EXPECT_TRUE(model->message().isEmpty());

    store->setAccess(false);
    QCoro::waitFor(model->exportReminders());
    EXPECT_TRUE(model->message().startsWith(QStringLiteral("No Reminders access")));
}

TEST_F(AfterMeetingMenu, MailDraftCarriesSubjectAndBody) {
    // The model is a temporary that dies with this statement; the shared opener keeps the URL.
    menu()->mailNotes();
    ASSERT_EQ(opener->opened().size(), 1);
    QUrlQuery query(opener->opened()[0]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Meeting notes: Weekly"));
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("Weekly\n\n## Action items")));
}

} // namespace
} // namespace corvela
