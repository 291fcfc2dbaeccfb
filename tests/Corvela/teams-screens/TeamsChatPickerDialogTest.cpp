// The Teams chat picker and the chat preview on the whole controller, through the screen test
// kit, against the identity platform and Graph on loopback: the connect prompt and its
// sign-in, the chat list with its search and further pages, a long chat paged with earlier
// messages, and the reply draft handed on once.

#include "teams/screens/TeamsChatPicker.h"
#include "teams/screens/TeamsChatPreview.h"

#include "settings/Settings.h"

#include "TeamsScreenRig.h"
#include "WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QQuickWindow>
#include <QSignalSpy>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::FakeMicrosoft;
using test::Screen;

// Opens the picker's window on the rig's engine and reads it from two sides: the picker object for
// its state and rows, and the window's items for what is shown. The rig's start must have run
// before open, which loads the window with that engine.
class TeamsChatPickerDialog : public test::TeamsScreenRig {
protected:
    // `ago` before the test's now, as Graph writes a time.
    QString at(std::chrono::seconds ago) const {
        // The time comes from the test's clock, so texts such as "3 hours ago" do not depend on
        // the real date. It is written in UTC with milliseconds, in the form
        // 2024-05-01T09:00:00.000Z.
        return QDateTime::fromStdTimePoint(std::chrono::time_point_cast<std::chrono::milliseconds>(
                                               home.clock->wall() - ago))
            .toUTC()
            .toString(Qt::ISODateWithMs);
    }
    TeamsChatPicker* open() {
        // The project name ends in a percent sign, which must come through unchanged in the draft
        // button's text, where placeholders are filled in.
        load(QStringLiteral("TeamsChatPickerDialog"),
             {{QStringLiteral("project"), QStringLiteral("Harbour 100%")}});
        // A failed assertion in load leaves only load, so the screen is checked again here.
        // Callers get null for a window that did not open and must assert on the result before
        // using it.
        if (!screen || !screen->ready()) {
            return nullptr;
        }
        TeamsChatPicker* picker = screen->window()->property("picker").value<TeamsChatPicker*>();
        // From here on the tester checks each change the model announces, and in fatal mode an
        // inconsistent insert, removal or reset aborts at the moment it happens instead of showing
        // up later as a wrong row.
        tester = std::make_unique<QAbstractItemModelTester>(
            picker->chats(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return picker;
    }
    void waitForList(TeamsChatPicker* picker) {
        // A finished task may also have failed, and a failed assertion here ends only this helper.
        // Tests that need the rows therefore check the page or the row count themselves.
        ASSERT_TRUE(waitUntil([picker] { return !picker->loadTask().running(); }));
        screen->settle();
    }
    QStringList titles(TeamsChatPicker* picker) const {
        QStringList shown;
        // This reads the model and not the window's items, so it also covers rows the view has not
        // created. During a search it holds only the matches.
        for (const auto& row : picker->chats()->rows()) {
            shown << row.chat.title;
        }
        return shown;
    }
    // The list's end brought into view, with the load row.
    void scrollToEnd(const char* list) {
        // A list view creates items only around its visible part, so the load row at the end
        // cannot be found or clicked until the view is moved there and laid out.
        QMetaObject::invokeMethod(item(list), "positionViewAtEnd");
        screen->settle();
    }
    void scrollToStart(const char* list) {
        QMetaObject::invokeMethod(item(list), "positionViewAtBeginning");
        screen->settle();
    }

    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TeamsChatPickerDialog, WithoutARegistrationThePromptOpensTheWizardAtItsStart) {
    // Without a stored registration there is nothing to sign in with, so the prompt offers the
    // setup button in place of the sign-in button. The next test has a registration and expects
    // the reverse.
    start(false);
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->page(), "connect");
    EXPECT_TRUE(shows("teams-connect-prompt"));
    EXPECT_FALSE(shows("teams-connect"));
    EXPECT_TRUE(item("teams-setup")->isEnabled());
    EXPECT_EQ(Screen::accessibleName(item("teams-setup")), "teams-setup");
    grab("picker-not-set-up");

    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup")));
    EXPECT_TRUE(picker->settingUp());
    // The wizard is a window of its own, so it is looked up by object name among the children of
    // the picker's window and not through the screen's items.
    auto* wizard = screen->root()->window()->findChild<QQuickWindow*>("teams-setup-dialog");
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->property("setup").value<QObject*>()->property("step").toInt(), 0);
    // Closing the wizard must clear settingUp as well, or the picker would go on believing that
    // the setup is open.
    wizard->close();
    EXPECT_FALSE(picker->settingUp());
    EXPECT_TRUE(microsoft.graphRequests().empty()) << "nothing is read while not connected";
}

TEST_F(TeamsChatPickerDialog, SigningInFromThePromptLoadsTheChatsByItself) {
    start(true);
    microsoft.chats = {
        chat("c1", "Weekly sync", "meeting", "<p>See you</p>", at(std::chrono::hours(3)))};
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->page(), "connect");
    EXPECT_EQ(textOf("teams-connect"), "Sign in to Microsoft");
    EXPECT_FALSE(shows("teams-setup"));
    grab("picker-signed-out");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-connect")));
    ASSERT_TRUE(waitUntil([this] { return teams->connected(); }))
        << teams->lastErrorText().toStdString();
    // A task that is not running may simply not have started yet, so the page is awaited together
    // with it. No further press is made: the connection alone has to start the load.
    ASSERT_TRUE(
        waitUntil([picker] { return picker->page() == "list" && !picker->loadTask().running(); }));
    screen->settle();
    EXPECT_EQ(titles(picker), QStringList{"Weekly sync"});
    EXPECT_EQ(item("teams-chat-date")->property("text").toString(), "3 hours ago");
    EXPECT_EQ(item("teams-chat-preview")->property("text").toString(), "See you");

    // Losing the account brings the prompt back and empties the list.
    ASSERT_TRUE(teams->disconnect());
    // There is no wait after the disconnection: the picker has to change its page and drop the
    // rows within that same call.
    EXPECT_EQ(picker->page(), "connect");
    EXPECT_TRUE(picker->chats()->rows().empty());
}

TEST_F(TeamsChatPickerDialog, AFailedFirstPageShowsTheServicesTextWithoutTheSearch) {
    start(true);
    storeSignIn();
    // The first try and each of its retries are refused, so the load as a whole fails. One refusal
    // fewer would let the last retry succeed and the list appear.
    microsoft.throttle(Teams::kThrottleRetries + 1, "2");
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([this, picker] {
        // The retries wait on the test's clock, which moves only when told to. Each poll advances
        // it by the two seconds the service asks for, so the test does not sit through the real
        // delay.
        home.clock->advance(std::chrono::seconds(2));
        return !picker->loadTask().running();
    }));
    screen->settle();
    EXPECT_EQ(picker->page(), "failure");
    EXPECT_EQ(textOf("teams-chats-failure-text"), "Microsoft 429: Too many requests");
    EXPECT_FALSE(shows("teams-search"));
    grab("picker-failed");
}

TEST_F(TeamsChatPickerDialog, TheListSearchesWhatIsLoadedAndAddsOnlyNewChatsOfAFurtherPage) {
    start(true);
    storeSignIn();
    // The first four chats differ in what they lack: c1 has a date but no preview text, c2 has no
    // topic and no date, and c3 has neither a kind nor a date.
    microsoft.chats = {
        chat("c0", "Weekly sync", "meeting", "<p>Agenda<br>first</p>", at(std::chrono::minutes(5))),
        chat("c1", "Design Review", "group", "", at(std::chrono::hours(30))),
        chat("c2", "", "oneOnOne", "<p>New DESIGN drafts</p>"),
        chat("c3", "Budget", "", "<p>ok</p>"),
    };
    // These 47 chats bring the total to 51, one more than a page of 50, so exactly c50 is left for
    // the further page.
    for (int i = 4; i < 51; ++i) {
        microsoft.chats.append(chat(QStringLiteral("c%1").arg(i), QStringLiteral("Chat%1").arg(i),
                                    "group", "<p>x</p>"));
    }
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    waitForList(picker);
    ASSERT_EQ(picker->page(), "list");
    ASSERT_EQ(picker->chats()->rows().size(), 50u);
    EXPECT_TRUE(picker->hasMore());
    const QList<QQuickItem*> rows = screen->findAll(QStringLiteral("teams-chat"));
    // Only the rows the view has created are found, so the count is a lower bound and not the 50
    // of the model.
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(Screen::accessibleName(rows[0]), "teams-chat");
    // A meeting shows as video and a group as group. The one-to-one chat c2 is a person, and so is
    // c3, whose kind is empty.
    const QStringList symbols{"video", "group", "person", "person"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(rows[row]->property("symbol").toString(), symbols[row]) << row;
    }
    EXPECT_EQ(rows[0]->property("preview").toString(), "Agenda first") << "one run of text";
    EXPECT_EQ(rows[0]->property("dateText").toString(), "5 minutes ago");
    // The rig gives every chat the members Ada Example and Bo, and the signed-in user is Ada
    // Example. With no topic, the name left over for the title is Bo.
    EXPECT_EQ(rows[2]->property("title").toString(), "Bo") << "named by its other member";
    EXPECT_EQ(rows[3]->property("dateText").toString(), "") << "no date, none shown";
    grab("picker-list");

    // The search: letter case ignored, in titles and then previews; spaces count.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-search")));
    screen->type(QStringLiteral("design"));
    // Design Review matches by its title, while Bo matches only through its preview, "New DESIGN
    // drafts".
    EXPECT_EQ(titles(picker), (QStringList{"Design Review", "Bo"}));
    grab("picker-search");
    screen->retype(QStringLiteral("zzz"));
    EXPECT_TRUE(picker->chats()->rows().empty());
    EXPECT_TRUE(shows("teams-more-chats")) << "the load row stays while a next link is stored";
    screen->retype(QStringLiteral(" "));
    // A query of one space is not trimmed away: it finds the spaces in two titles and in Bo's
    // preview, and leaves out Budget and Chat4 to Chat49, which have none.
    EXPECT_EQ(titles(picker), (QStringList{"Weekly sync", "Design Review", "Bo"}));
    screen->retype(QString());
    ASSERT_EQ(picker->chats()->rows().size(), 50u);

    // A new chat moved one of the listed ones onto the next page: only new ones are added.
    microsoft.chats.prepend(chat("c-new", "Brand new", "group"));
    microsoft.throttle(Teams::kThrottleRetries + 1, "2");
    scrollToEnd("teams-chats");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-more-chats-button")));
    EXPECT_TRUE(picker->loadingMore());
    ASSERT_TRUE(waitUntil([this, picker] {
        home.clock->advance(std::chrono::seconds(2));
        return !picker->moreTask().running();
    }));
    EXPECT_EQ(picker->chats()->rows().size(), 50u) << "a failed page is silent";
    EXPECT_TRUE(picker->hasMore()) << "and read again on the next press";
    EXPECT_EQ(picker->page(), "list");
    screen->settle();
    // The refusals are used up by now, so the same button reads the same page again and succeeds.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-more-chats-button")));
    ASSERT_TRUE(waitUntil([picker] { return !picker->moreTask().running(); }));
    const QStringList all = titles(picker);
    ASSERT_EQ(all.size(), 51);
    EXPECT_EQ(all.first(), "Weekly sync") << "loaded order, never sorted";
    EXPECT_EQ(all.last(), "Chat50");
    EXPECT_EQ(all.count("Chat49"), 1);
    EXPECT_FALSE(picker->hasMore());
    screen->settle();
    EXPECT_FALSE(shows("teams-more-chats"));
}

// A further page still on its way when the account is lost and signed in again belongs to
// the list before: it is not added to the new account's list, nor its link kept.
TEST_F(TeamsChatPickerDialog, APageOfTheListBeforeAReconnectionIsNotAddedToTheNewList) {
    start(true);
    storeSignIn();
    for (int i = 0; i < 51; ++i) {
        microsoft.chats.append(chat(QStringLiteral("old%1").arg(i), QStringLiteral("Old%1").arg(i),
                                    "group", "<p>x</p>"));
    }
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    waitForList(picker);
    ASSERT_EQ(picker->chats()->rows().size(), 50u);
    // The further page waits on the service's request to come back later.
    microsoft.throttle(1, "2");
    scrollToEnd("teams-chats");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-more-chats-button")));
    ASSERT_TRUE(picker->moreTask().running());

    ASSERT_TRUE(teams->disconnect());
    microsoft.chats.clear();
    // The new ids share nothing with the old ones, so the check for chats already listed cannot
    // hide a row that was added by mistake. With 55 chats, a full page and a remainder of five are
    // expected.
    for (int i = 0; i < 55; ++i) {
        microsoft.chats.append(chat(QStringLiteral("new%1").arg(i), QStringLiteral("New%1").arg(i),
                                    "group", "<p>y</p>"));
    }
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("teams-connect")));
    ASSERT_TRUE(waitUntil([this] { return teams->connected(); }))
        << teams->lastErrorText().toStdString();
    ASSERT_TRUE(
        waitUntil([picker] { return picker->page() == "list" && !picker->loadTask().running(); }));
    // The flag speaks for the new list, which has asked for no further page, whatever the earlier
    // list's request is still doing.
    EXPECT_FALSE(picker->loadingMore());
    // Only now does the clock move, so the old request reaches its end while the new list is in
    // place. Its result must leave the 50 rows and the new next link alone.
    ASSERT_TRUE(waitUntil([this, picker] {
        home.clock->advance(std::chrono::seconds(2));
        return !picker->moreTask().running();
    }));
    const QStringList shown = titles(picker);
    ASSERT_EQ(shown.size(), 50);
    EXPECT_EQ(shown.first(), "New0");
    EXPECT_EQ(shown.last(), "New49");
    EXPECT_TRUE(picker->hasMore()) << "the new list's own next page";
    scrollToEnd("teams-chats");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-more-chats-button")));
    ASSERT_TRUE(waitUntil([picker] { return !picker->moreTask().running(); }));
    EXPECT_EQ(titles(picker).size(), 55);
}

TEST_F(TeamsChatPickerDialog, ALongChatPagesEarlierMessagesAndItsDraftIsHandedOnOnce) {
    start(true);
    storeSignIn();
    FakeMicrosoft::Chat review =
        chat("c1", "Design Review", "group", "", at(std::chrono::hours(1)));
    // The messages run from oldest to newest, m0 at 200 minutes ago and m118 at 82, with even
    // numbers from Ada Example and odd ones from Bo. The last, m119, has no date.
    for (int i = 0; i < 120; ++i) {
        review.messages.append(message(QStringLiteral("m%1").arg(i), i % 2 ? "Bo" : "Ada Example",
                                       QStringLiteral("<p>note %1</p>").arg(i),
                                       i == 119 ? QString() : at(std::chrono::minutes(200 - i))));
    }
    microsoft.chats = {review, chat("c2", "Other", "group")};
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    waitForList(picker);
    QSignalSpy drafted(picker, &TeamsChatPicker::drafted);
    // The window's own signal has no C++ member to point at, so this spy names it by its text
    // signature.
    QSignalSpy windowDrafted(screen->window(), SIGNAL(drafted(QString)));

    // Picking, going back and picking again keeps the list as it was.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-search")));
    screen->type(QStringLiteral("review"));
    // If no row is found, value(0) gives a null pointer, where indexing would read past the end of
    // the list.
    ASSERT_TRUE(screen->click(screen->findAll(QStringLiteral("teams-chat")).value(0)));
    ASSERT_TRUE(picker->preview());
    ASSERT_TRUE(screen->click(QStringLiteral("teams-picker-back")));
    EXPECT_FALSE(picker->preview());
    screen->settle();
    EXPECT_EQ(picker->query(), "review");
    EXPECT_EQ(textOf("teams-search"), "review");
    ASSERT_TRUE(screen->click(screen->findAll(QStringLiteral("teams-chat")).value(0)));
    // Going back left preview null, so the pointer is taken only after the second pick.
    TeamsChatPreview* preview = picker->preview();
    ASSERT_TRUE(preview);
    QAbstractItemModelTester messagesTester(preview->messages(),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(preview->state(), "loading");
    EXPECT_FALSE(preview->canDraft());
    ASSERT_TRUE(waitUntil([preview] { return !preview->loadTask().running(); }));
    screen->settle();
    EXPECT_EQ(textOf("teams-picker-title"), "Design Review");
    // Over the window's middle, the back button beside Cancel notwithstanding, and clear of it.
    QQuickItem* title = item("teams-picker-title");
    const QQuickItem* back = item("teams-picker-back");
    EXPECT_NEAR(title->mapToScene({title->width() / 2, 0}).x(), screen->window()->width() / 2.0, 1);
    EXPECT_GE(title->mapToScene({0, 0}).x(), back->mapToScene({back->width(), 0}).x());
    // The first read brings the newest 50 of the 120, m70 to m119, shown with the oldest on top.
    ASSERT_EQ(preview->messages()->rows().size(), 50u);
    EXPECT_EQ(preview->messages()->rows().front().message.id, "m70");
    EXPECT_EQ(preview->messages()->rows().back().message.id, "m119");
    EXPECT_EQ(preview->messages()->rows().back().dateText, "") << "no date, none shown";
    EXPECT_EQ(textOf("teams-draft"), "Draft a reply from Harbour 100%'s records");
    EXPECT_EQ(textOf("teams-draft-note"),
              "These messages go to the AI service you set up, which writes the reply.");
    grab("preview-newest");

    // Earlier pages go above, and the message that was first is kept in place.
    QSignalSpy kept(preview, &TeamsChatPreview::keepInPlace);
    scrollToStart("teams-messages");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-earlier-button")));
    ASSERT_TRUE(waitUntil([preview] { return !preview->earlierTask().running(); }));
    ASSERT_EQ(preview->messages()->rows().size(), 100u);
    // Another 50 messages went above m70, so the first is now m20 and m70 has moved from row 0 to
    // row 50. The view is told that row once, to hold it still.
    EXPECT_EQ(preview->messages()->rows().front().message.id, "m20");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0][0].toInt(), 50) << "the row of m70";
    screen->settle();
    scrollToStart("teams-messages");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-earlier-button")));
    ASSERT_TRUE(waitUntil([preview] { return !preview->earlierTask().running(); }));
    // Only m0 to m19 were left, so this page has 20 rows and no earlier one follows.
    ASSERT_EQ(preview->messages()->rows().size(), 120u);
    EXPECT_FALSE(preview->hasEarlier());
    screen->settle();
    EXPECT_FALSE(shows("teams-earlier"));

    // 120 short messages fit the on-device budget of 3000 characters: all of them go.
    EXPECT_EQ(textOf("teams-draft-note"),
              "These messages go to the AI service you set up, which writes the reply.");

    // Counted as name, text and three more characters each, the 120 messages come to 1990: 840 for
    // Ada Example's 60, 300 for Bo's 60 and 850 for the texts.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-draft")));
    ASSERT_EQ(drafted.size(), 1);
    ASSERT_EQ(windowDrafted.size(), 1);
    QStringList transcript;
    // The expected transcript has one line for each message, oldest first, from "Ada Example: note
    // 0" to "Bo: note 119". The message without a date is part of it too.
    for (int i = 0; i < 120; ++i) {
        transcript << QStringLiteral("%1: note %2").arg(i % 2 ? "Bo" : "Ada Example").arg(i);
    }
    EXPECT_EQ(windowDrafted[0][0].toString(),
              "Draft a reply to the last message of this Teams conversation, using this project's "
              "records. Write only what the records support, and say what needs checking where "
              "they do not cover it. Reply in the language of the conversation.\n\nTeams "
              "conversation \"Design Review\"\n" +
                  transcript.join('\n'));
    EXPECT_FALSE(screen->window()->isVisible()) << "the picker closes after the hand-off";
}

TEST_F(TeamsChatPickerDialog, TheNoteFollowsTheProvidersBudgetAndAnEmptyChatCannotBeDrafted) {
    start(true);
    storeSignIn();
    FakeMicrosoft::Chat talk = chat("c1", "", "oneOnOne");
    talk.messages = {message("m1", "Bo", "<p>first<br>line</p>", at(std::chrono::hours(2))),
                     message("m2", "Bo", "<p>" + QString(2990, u'x') + "</p>")};
    microsoft.chats = {talk, chat("c2", "Quiet", "group")};
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    waitForList(picker);
    QSignalSpy drafted(picker, &TeamsChatPicker::drafted);

    // The second row is Quiet, which has no messages. Its load succeeds, so the state is empty and
    // not a failure, and the draft button stays off.
    ASSERT_TRUE(screen->click(screen->findAll(QStringLiteral("teams-chat")).value(1)));
    TeamsChatPreview* quiet = picker->preview();
    ASSERT_TRUE(waitUntil([quiet] { return !quiet->loadTask().running(); }));
    screen->settle();
    EXPECT_EQ(quiet->state(), "empty");
    EXPECT_EQ(textOf("teams-messages-unavailable-title"), "No text messages in this chat");
    EXPECT_FALSE(item("teams-draft")->isEnabled());
    grab("preview-empty");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-picker-back")));
    screen->settle();

    ASSERT_TRUE(screen->click(screen->findAll(QStringLiteral("teams-chat")).value(0)));
    TeamsChatPreview* preview = picker->preview();
    ASSERT_TRUE(waitUntil([preview] { return !preview->loadTask().running(); }));
    screen->settle();
    const QList<QQuickItem*> texts = screen->findAll(QStringLiteral("teams-message-text"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->property("text").toString(), "first\nline") << "line breaks shown";
    // 2 + 2990 + 3 and 2 + 10 + 3 are over 3000: only the last message goes.
    EXPECT_EQ(textOf("teams-draft-note"),
              "The latest message goes to the AI service you set up, which writes the reply.");
    grab("preview-budget");
    // A provider's budget of 12000 takes both.
    engine->services().settings->setValue("apiProvider", QStringLiteral("openai"));
    // The note is read from the preview object, without letting the window settle, so its layout
    // is still the one from before the change.
    EXPECT_EQ(preview->note(),
              "These messages go to the AI service you set up, which writes the reply.");
    // The two messages count 15 and 2995, together 3010: ten over the on-device budget, but well
    // within 12000.
    EXPECT_EQ(preview->replyMessages().size(), 2);
    // Back to the on-device model and drafted before the window laid out either change: the
    // note's new text asks for a layout the closing window never does, and the draft goes
    // under the on-device budget.
    engine->services().settings->setValue("apiProvider", QStringLiteral("apple"));
    ASSERT_TRUE(screen->click(QStringLiteral("teams-draft")));
    ASSERT_EQ(drafted.size(), 1);
    // The long message follows directly on the heading, which shows that the first message was
    // left out. The heading also uses Bo, as the chat has no topic.
    EXPECT_TRUE(
        drafted[0][0].toString().endsWith("Teams conversation \"Bo\"\nBo: " + QString(2990, u'x')));
    EXPECT_FALSE(screen->window()->isVisible());
}

TEST_F(TeamsChatPickerDialog, CancelClosesWithoutADraft) {
    start(true);
    storeSignIn();
    microsoft.chats = {chat("c1", "Weekly sync", "meeting")};
    TeamsChatPicker* picker = open();
    ASSERT_TRUE(picker);
    waitForList(picker);
    // The spy is in place before the click, so a draft sent while the window closes would be
    // counted.
    QSignalSpy drafted(picker, &TeamsChatPicker::drafted);
    ASSERT_TRUE(screen->click(QStringLiteral("teams-picker-cancel")));
    EXPECT_FALSE(screen->window()->isVisible());
    EXPECT_TRUE(drafted.isEmpty());
}

} // namespace
} // namespace corvela
