/*
 * Exercises chat listing, chat titles and message reading against the fake Graph server. Listing
 * tests fill the fake's chats, run a listing to completion and compare the results with the exact
 * queries the server received, since the choice between one combined request and a separate member
 * lookup shows only there. The member lookup keeps its progress between pages, so tests that
 * follow next links must stay on one Teams object. The parsing tests call static functions with
 * tables of input and need no server.
 */
#include "TeamsFixture.h"

#include "languages/L10n.h"

#include <QSet>

namespace corvela::test {
namespace {

using Kind = TeamsFailure::Kind;

// These are compared with the raw query of a request, so the parameter order and the "%20" matter.
const std::string kFirstForm =
    "$top=50&$orderby=lastMessagePreview/createdDateTime%20desc&$expand=members,lastMessagePreview";
const std::string kSecondForm =
    "$top=50&$orderby=lastMessagePreview/createdDateTime%20desc&$expand=lastMessagePreview";
// The missing $orderby is what tells a member request from a chat listing, both here and in the
// fake.
const std::string kMemberListing = "$top=50&$expand=members";

QJsonObject member(const QString& userId, const QString& name) {
    return {{"userId", userId}, {"displayName", name}};
}

// The id is merged into the row, while the members stay beside it so that the fake can decide
// which listing carries them. The chat starts without messages and is shown in the member listing.
FakeMicrosoft::Chat chat(const QString& id, QJsonObject extra, QJsonArray members) {
    extra.insert("id", id);
    return {extra, members, {}};
}

// The queries of the chat listings, in order.
std::vector<std::string> chatQueries(const TeamsFixture& f) {
    std::vector<std::string> queries;
    for (const auto& request : f.microsoft.requests("/v1.0/me/chats")) {
        queries.push_back(request.query);
    }
    return queries;
}

// The language is fixed because the fallback title "Chat" is translated, and a stored sign-in lets
// requests obtain a token without a browser step.
struct ChatsFixture : TeamsFixture {
    ChatsFixture() : TeamsFixture(Web::Fake) {
        L10n::setLang("en");
        storeEarlierSignIn();
    }
};

TEST(TeamsChats, AFirstPageWhoseRowsCarryMembersMakesNoMemberRequest) {
    ChatsFixture f;
    const QJsonArray pair{member("u-me", "Ada Example"), member("u-bo", "Bo")};
    // The rows cover a topic with a preview, a missing topic, a null topic with nobody but the
    // user as member, and a row without an id, which must be dropped rather than fail the page.
    f.microsoft.chats = {
        chat("c1",
             {{"topic", "Design review"},
              {"chatType", "group"},
              {"lastMessagePreview",
               QJsonObject{{"body", QJsonObject{{"content", "<p>See&nbsp;<b>you</b></p><p>x</p>"}}},
                           {"createdDateTime", "2024-05-01T10:00:00.123Z"}}}},
             pair),
        chat(
            "c2",
            {{"chatType", "oneOnOne"},
             {"lastMessagePreview", QJsonObject{{"createdDateTime", "2024-05-02T08:30:00+02:00"}}}},
            pair),
        chat("c3", {{"topic", QJsonValue::Null}}, {member("u-me", "Ada Example")}),
        FakeMicrosoft::Chat{{{"topic", "a row without id"}}, {}, {}},
    };
    const auto page = f.run(f.teams->listChats());
    ASSERT_TRUE(page) << page.error().description().toStdString();
    EXPECT_FALSE(page->next);
    ASSERT_EQ(page->chats.size(), 3);
    EXPECT_EQ(page->chats[0],
              (TeamsChat{"c1", "Design review", "group", "See you\nx",
                         QDateTime::fromMSecsSinceEpoch(1714557600123, QTimeZone::UTC)}));
    // With no topic the title is the other member's name. 08:30 at +02:00 is 06:30 UTC, which is
    // 1714631400 seconds.
    EXPECT_EQ(page->chats[1],
              (TeamsChat{"c2", "Bo", "oneOnOne", "",
                         QDateTime::fromSecsSinceEpoch(1714631400, QTimeZone::UTC)}));
    EXPECT_EQ(page->chats[2], (TeamsChat{"c3", "Chat", "", "", std::nullopt}));
    EXPECT_EQ(chatQueries(f), std::vector<std::string>{kFirstForm});
    // The log counts the rows received, so it says 4 although the row without an id left 3 chats.
    EXPECT_EQ(f.logged.back(),
              "I [teams] 4 chats listed, more: false, members asked separately: false");
}

TEST(TeamsChats, ARefusedFirstFormFallsBackOnceAndTheMembersComeFromTheMemberListing) {
    ChatsFixture f;
    f.microsoft.refuseCombinedExpand = true;
    f.microsoft.chats = {
        chat("c1", {}, {member("u-me", "Ada Example"), member("u-bo", "Bo"), member("u-cy", "Cy")}),
        chat("c2", {{"topic", "  "}}, {member("u-bo", "Bo")}),
        chat("c3", {{"topic", "Plans"}}, {}),
    };
    const auto page = f.run(f.teams->listChats());
    ASSERT_TRUE(page);
    // A topic of blanks needs no lookup, yet its title comes from the cached members.
    QStringList titles;
    for (const auto& c : page->chats) {
        titles.append(c.title);
    }
    EXPECT_EQ(titles, (QStringList{"Bo, Cy", "Bo", "Plans"}));
    // The order shows the steps: the combined form is refused with 400, the form without members
    // succeeds, and then the member listing is asked because the first chat has no topic.
    EXPECT_EQ(chatQueries(f), (std::vector<std::string>{kFirstForm, kSecondForm, kMemberListing}));
    EXPECT_EQ(f.logged.back(),
              "I [teams] 3 chats listed, more: false, members asked separately: true");

    // Every first page tries the first form again.
    ASSERT_TRUE(f.run(f.teams->listChats()));
    // Index 3 is the first request of the second listing, so the earlier refusal was not
    // remembered.
    EXPECT_EQ(chatQueries(f)[3], kFirstForm);
}

TEST(TeamsChats, OnlyA400LeadsToTheSecondForm) {
    for (const int status : {401, 403, 500}) {
        ChatsFixture f;
        f.microsoft.server.script("GET", "/v1.0/me/chats",
                                  {{.status = status, .body = R"({"error":{"message":"no"}})"}});
        const auto page = f.run(f.teams->listChats());
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error(), TeamsFailure::http(status, "no")) << status;
        // The number of requests is left open; what matters is that none of them used the second
        // form.
        for (const auto& query : chatQueries(f)) {
            EXPECT_EQ(query, kFirstForm) << status;
        }
    }
    // A listing that gets no answer at all fails with the transport's error.
    ChatsFixture f;
    // The token is fetched before the address changes, so the failure comes from the listing
    // itself and not from a token request.
    ASSERT_TRUE(f.run(f.teams->accessToken()));
    f.settings.setValue(TeamsAddresses::kSetting.toString(), "http://127.0.0.1:1");
    const auto page = f.run(f.teams->listChats());
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().kind, Kind::Transport);
}

TEST(TeamsChats, LaterPagesKeepTheMemberLookupGoingAndAFailedMemberPageIsTriedAgain) {
    ChatsFixture f;
    f.microsoft.refuseCombinedExpand = true;
    // 120 chats make pages of 50, 50 and 20, and the member listing is paged the same way. Each
    // chat has one other member with a number of its own, so a title shows whether the right
    // members were matched.
    for (int i = 0; i < 120; ++i) {
        f.microsoft.chats.append(
            chat(QStringLiteral("c%1").arg(i), {{"chatType", "group"}},
                 {member("u-me", "Ada Example"),
                  member(QStringLiteral("u%1").arg(i), QStringLiteral("N%1").arg(i))}));
    }
    // The first member request fails with 500. The chat page must still succeed, with fallback
    // titles, and the lookup must keep its place so that a later page can resume it.
    f.microsoft.failMemberListing = 1;
    auto page = f.run(f.teams->listChats());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->chats.size(), 50);
    EXPECT_EQ(page->chats[0].title, "Chat"); // its member page failed
    std::size_t memberRequests = 0;
    QStringList titles;
    while (page->next) {
        page = f.run(f.teams->listChats(page->next));
        ASSERT_TRUE(page);
        for (const auto& c : page->chats) {
            titles.append(c.title);
        }
    }
    for (const auto& query : chatQueries(f)) {
        // Adds one for each query without $orderby, which are the member pages.
        memberRequests += query.find("orderby") == std::string::npos;
    }
    // 120 chats less the 50 of the first page leave 70, numbered 50 to 119. None may carry the
    // fallback title, as the lookup has caught up by then.
    EXPECT_EQ(titles.size(), 70);
    EXPECT_EQ(titles.front(), "N50");
    EXPECT_EQ(titles.back(), "N119");
    EXPECT_EQ(titles.filter("Chat").size(), 0);
    // The failed member page was asked again from the same link, then the second and third.
    EXPECT_EQ(memberRequests, 4u);
}

TEST(TeamsChats, OneLookupStopsAfterTenMemberPages) {
    ChatsFixture f;
    f.microsoft.refuseCombinedExpand = true;
    // 600 chats fill 12 member pages of 50, more than the limit of 10, so the limit ends the
    // lookup and not the end of the listing.
    for (int i = 0; i < 600; ++i) {
        f.microsoft.chats.append(
            chat(QStringLiteral("c%1").arg(i), {},
                 {member(QStringLiteral("u%1").arg(i), QStringLiteral("N%1").arg(i))}));
    }
    // A single chat that cannot be found keeps the lookup going; the other 49 of the first chat
    // page are found on the first member page.
    f.microsoft.chats[1].inMemberListing = false; // never found
    const auto page = f.run(f.teams->listChats());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->chats[0].title, "N0");
    EXPECT_EQ(page->chats[1].title, "Chat");
    const auto queries = chatQueries(f);
    // The plain member query appears once because the following pages are asked through next
    // links, whose queries differ.
    EXPECT_EQ(std::count(queries.begin(), queries.end(), kMemberListing), 1);
    // Two chat listing requests, the refused form and its replacement, plus ten member pages.
    EXPECT_EQ(queries.size(), 2u + 10u);
}

TEST(TeamsChats, TitlesNameTheOtherMembers) {
    L10n::setLang("en");
    const QJsonObject me = member("u-me", "Ada Example");
    // A topic with any visible text is kept untouched, blanks included. Otherwise up to three
    // names are joined and the rest counted: five members less the user leave four, giving three
    // names and "+1". Members with no name or an empty one are skipped, while one without a user
    // id still counts as somebody else.
    const struct {
        std::optional<QString> topic;
        QJsonArray members;
        QString title;
    } cases[] = {
        {"  Weekly ", {}, "  Weekly "},
        {"\t\u3000", {me}, "Chat"},
        {std::nullopt, {me}, "Chat"},
        {std::nullopt, {me, member("u-1", "Bo")}, "Bo"},
        {"", {member("u-1", "Bo"), member("u-2", "Cy"), member("u-3", "Di")}, "Bo, Cy, Di"},
        {std::nullopt,
         {member("u-1", "Bo"), member("u-2", "Cy"), member("u-3", "Di"), me, member("u-4", "Ed")},
         "Bo, Cy, Di +1"},
        {std::nullopt,
         {QJsonObject{{"displayName", "Guest"}}, member("u-1", ""), QJsonObject{{"userId", "u-2"}}},
         "Guest"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Teams::chatTitle(c.topic, c.members, "u-me"), c.title)
            << c.topic.value_or("-").toStdString();
    }
    L10n::setLang("zh");
    EXPECT_EQ(Teams::chatTitle(std::nullopt, {}, "u-me"), "对话");
    // The language outlives this test, so it is set back for the ones that follow.
    L10n::setLang("en");
}

TEST(TeamsMessages, OnlyWrittenMessagesWithTextAreKept) {
    const QJsonObject base{{"id", "m1"},
                           {"messageType", "message"},
                           {"createdDateTime", "2024-05-01T10:00:00Z"},
                           {"from", QJsonObject{{"user", QJsonObject{{"displayName", "Bo"}}}}},
                           {"body", QJsonObject{{"content", "<p>hello</p>"}}}};
    // Undefined removes the key and null stores a null. The cases need both, since a null deletion
    // date means the message still exists.
    const auto with = [&base](const QString& key, const QJsonValue& value) {
        QJsonObject row = base;
        if (value.isUndefined()) {
            row.remove(key);
        } else {
            row.insert(key, value);
        }
        return row;
    };
    // A case without a sender expects the row to be dropped. The user is preferred to the
    // application even when the user's name is empty, so that case yields an empty name and not
    // "Bot"; "?" stands in when there is no sender at all.
    const struct {
        const char* name;
        QJsonObject row;
        std::optional<QString> from;
    } cases[] = {
        {"written", base, "Bo"},
        {"system event", with("messageType", "systemEventMessage"), std::nullopt},
        {"no type", with("messageType", QJsonValue::Undefined), std::nullopt},
        {"deletion null", with("deletedDateTime", QJsonValue::Null), "Bo"},
        {"deleted", with("deletedDateTime", "2024-05-01T11:00:00Z"), std::nullopt},
        {"number id", with("id", 7), std::nullopt},
        {"empty paragraph", with("body", QJsonObject{{"content", "<p> </p>"}}), std::nullopt},
        {"no body", with("body", QJsonValue::Undefined), std::nullopt},
        {"application",
         with("from", QJsonObject{{"user", QJsonValue::Null},
                                  {"application", QJsonObject{{"displayName", "Bot"}}}}),
         "Bot"},
        {"empty user name",
         with("from", QJsonObject{{"user", QJsonObject{{"displayName", ""}}},
                                  {"application", QJsonObject{{"displayName", "Bot"}}}}),
         ""},
        {"nobody", with("from", QJsonValue::Null), "?"},
    };
    for (const auto& c : cases) {
        const auto message = Teams::parseMessage(c.row);
        EXPECT_EQ(message.has_value(), c.from.has_value()) << c.name;
        if (message && c.from) {
            EXPECT_EQ(message->from, *c.from) << c.name;
            EXPECT_EQ(message->text, "hello") << c.name;
        }
    }
}

TEST(TeamsMessages, DatesAreInternetDateTimesWithAZone) {
    // Digits past the millisecond are cut, so .1234567 becomes 123 ms. A date without a time or
    // zone, an impossible day, an offset of 25 hours, non-ASCII digits and a bare number must all
    // give no date.
    const struct {
        QJsonValue value;
        std::optional<qint64> msecs;
    } cases[] = {
        {"2024-05-01T10:00:00.123Z", 1714557600123},
        {"2024-05-01T10:00:00Z", 1714557600000},
        {"2024-05-01T12:00:00+02:00", 1714557600000},
        {"2024-05-01T10:00:00.1234567Z", 1714557600123},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:00:00", std::nullopt},
        {"2024-02-30T10:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00+25:00", std::nullopt},
        {"٢٠٢٤-05-01T10:00:00Z", std::nullopt},
        {1714557600, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto date = Teams::parseDate(c.value);
        EXPECT_EQ(date.has_value(), c.msecs.has_value()) << c.value.toString().toStdString();
        if (date && c.msecs) {
            EXPECT_EQ(date->toMSecsSinceEpoch(), *c.msecs) << c.value.toString().toStdString();
        }
    }
}

TEST(TeamsMessages, HtmlBecomesPlainTextLines) {
    const struct {
        QString html;
        QString text;
    } cases[] = {
        {"<p>Hello&nbsp;<b>world</b></p><p>Second</p>", "Hello world\nSecond"},
        {"a<br>b<BR/>c<br />d<Br\n/>e", "a\nb\nc\nd\ne"},
        {"&amp;lt; &lt;b&gt; &quot;q&quot; &#39;s&apos;", "&lt; <b> \"q\" 's'"},
        {"&#169; &eacute;", "&#169; &eacute;"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\nc"},
        {"<div> \t </div><p>&nbsp;</p> <span></span>", ""},
        {"<p>\u3000 x \t</p>\r\n<li>y</li>", "x\n\r\ny"},
        {"<a href=\"x\"\ntitle=\"y\">link</a>", "link"},
        {"<h2>T</h2><blockquote>q</blockquote>", "T\nq"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Teams::htmlToText(c.html), c.text) << c.html.toStdString();
    }
}

TEST(TeamsMessages, AChatWithThousandsOfMessagesReadsPageByPageFromTheNewest) {
    ChatsFixture f;
    FakeMicrosoft::Chat big = chat("19:big@thread.v2", {{"topic", "Big"}}, {});
    for (int i = 0; i < 3000; ++i) {
        // One minute apart, so that the strict order check below has no equal dates to trip over.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1714557600 + i * 60, QTimeZone::UTC);
        big.messages.append(
            {{"id", QString::number(i)},
             {"messageType", i % 7 == 0 ? "systemEventMessage" : "message"},
             {"createdDateTime", at.toString(Qt::ISODateWithMs)},
             {"deletedDateTime", QJsonValue::Null},
             {"from", QJsonObject{{"user", QJsonObject{{"displayName", "Bo"}}}}},
             {"body", QJsonObject{{"content", QStringLiteral("<p>note %1</p>").arg(i)}}}});
    }
    f.microsoft.chats = {big};
    const TeamsChat target{"19:big@thread.v2", "Big", "", "", std::nullopt};
    // As the preview does: each earlier page goes above what is shown.
    QList<TeamsMessage> shown;
    std::optional<QString> next;
    int pages = 0;
    do {
        const auto page = f.run(f.teams->listMessages(target, next));
        ASSERT_TRUE(page) << page.error().description().toStdString();
        // Pages come newest first, but the messages within a page run from old to new, so putting
        // each page in front keeps the whole list in order.
        shown = page->messages + shown;
        next = page->next;
        ++pages;
    } while (next && pages < 100);
    EXPECT_EQ(pages, 60);
    // Multiples of 7 from 0 to 2999 are system events: 428 plus the zero makes 429 rows dropped
    // out of 3000.
    ASSERT_EQ(shown.size(), 3000 - 429);
    QSet<QString> ids;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        ids.insert(shown[i].id);
        if (i > 0) {
            ASSERT_LT(*shown[i - 1].date, *shown[i].date) << i;
        }
    }
    // Equal counts mean no message was delivered twice at a page border.
    EXPECT_EQ(ids.size(), shown.size());
    EXPECT_EQ(shown.back().text, "note 2999");
    const auto requests = f.microsoft.requests("/v1.0/chats/19:big@thread.v2/messages");
    ASSERT_EQ(requests.size(), 60u);
    // The newest page holds 2950 to 2999, with seven multiples of 7 from 2954 to 2996, which
    // leaves 43 of its 50 rows.
    EXPECT_EQ(requests[0].query, "$top=50&$orderby=createdDateTime%20desc");
    EXPECT_EQ(f.logged.filter("rows read").front(),
              "I [teams] 50 rows read, 43 written messages, earlier ones: true");
    EXPECT_TRUE(f.logged.back().endsWith("earlier ones: false"));
}

TEST(TeamsMessages, AMessagePageThatFailsPassesTheFailureOn) {
    ChatsFixture f;
    // The fake has no chat with this id; its status and error text must reach the caller
    // unchanged.
    const auto page = f.run(f.teams->listMessages({"missing", "", "", "", std::nullopt}));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), TeamsFailure::http(404, "Resource not found."));
}

} // namespace
} // namespace corvela::test
