/*
 * Checks how a Teams conversation becomes the prompt for a reply. The provider in the settings
 * gives a budget, each message has a cost, the latest messages within the budget are kept, and
 * those go into the prompt as a transcript. The tests call the TeamsReply functions directly with
 * made-up messages, so no connection is needed. The language is shared by the whole process, so
 * the prompt test sets it before each check and puts English back at the end.
 */
#include "teams/TeamsReply.h"
#include "languages/L10n.h"
#include "settings/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvela;

namespace {

TeamsMessage message(const QString& id, const QString& from, const QString& text) {
    return {id, from, std::nullopt, text};
}

// `count` messages, "m0" oldest, each costing exactly `each` (sender "A", text of `each` - 4).
QList<TeamsMessage> messagesCosting(int count, int each) {
    QList<TeamsMessage> list;
    for (int i = 0; i < count; ++i) {
        // A message costs its sender, its text and 3 more. With `each` = 100 that is 1 + 96 + 3 =
        // 100. `each` must be 4 or more, as a text cannot have a negative length.
        list << message(QStringLiteral("m%1").arg(i), QStringLiteral("A"), QString(each - 4, u'x'));
    }
    return list;
}

// Reduces messages to their IDs in the same order, so a case can name what is kept as a short
// list.
QStringList ids(const QList<TeamsMessage>& messages) {
    QStringList out;
    for (const TeamsMessage& m : messages) {
        out << m.id;
    }
    return out;
}

} // namespace

TEST(TeamsReply, TheBudgetFollowsTheProviderAtEveryCall) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings settings(dir.filePath(QStringLiteral("Pelnor.json")));
    EXPECT_EQ(TeamsReply::replyBudget(settings), 3000); // nothing set
    // One Settings object is changed between the calls, so a budget remembered from an earlier
    // call would fail here.
    settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("openai"));
    EXPECT_EQ(TeamsReply::replyBudget(settings), 12000);
    settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("apple"));
    EXPECT_EQ(TeamsReply::replyBudget(settings), 3000);
    settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("local"));
    EXPECT_EQ(TeamsReply::replyBudget(settings), 12000);
    // Without the entry the budget falls back to 3000 and does not stay at the 12000 of the last
    // provider.
    settings.remove(QStringLiteral("apiProvider"));
    EXPECT_EQ(TeamsReply::replyBudget(settings), 3000);
}

TEST(TeamsReply, CostCountsWhatTheUserSeesAsCharacters) {
    EXPECT_EQ(TeamsReply::cost(message("1", "Ann", "hello")), 3 + 5 + 3);
    // A flag (two code points, four UTF-16 units) and an e with a combining acute accent
    // count as one character each.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString accented = QStringLiteral("e\u0301");
    EXPECT_EQ(TeamsReply::cost(message("2", accented, flag)), 1 + 1 + 3);
    // Chinese characters count one each, not by their three bytes in UTF-8.
    EXPECT_EQ(TeamsReply::cost(message("3", "王小明", "好的")), 3 + 2 + 3);
}

TEST(TeamsReply, MessagesAreTheLatestTailThatFits) {
    struct Case {
        const char* name;
        QList<TeamsMessage> messages;
        int budget;
        QStringList kept;
    };
    // Three messages of 100 cost 300, so a budget of 299 loses "m0". In the fourth row from here
    // on size alone no longer decides: "b" costs 1 + 5000 + 3 = 5004 against 3000 and stays
    // because it is last. In the final row "c" costs 5 and "b" 204, which makes 209 against 100,
    // so the search ends at "b" although "a" with its 5 would still fit.
    const std::vector<Case> cases{
        {"empty list", {}, 3000, {}},
        {"all fit exactly", messagesCosting(3, 100), 300, {"m0", "m1", "m2"}},
        {"one over drops the oldest", messagesCosting(3, 100), 299, {"m1", "m2"}},
        {"well under keeps all", messagesCosting(3, 100), 3000, {"m0", "m1", "m2"}},
        {"the last is kept whatever its size",
         {message("a", "A", "short"), message("b", "B", QString(5000, u'y'))},
         3000,
         {"b"}},
        // A small old message after an oversized one is not kept: the result is a tail.
        {"stops at the first that does not fit",
         {message("a", "A", "x"), message("b", "B", QString(200, u'y')), message("c", "C", "z")},
         100,
         {"c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(TeamsReply::replyMessages(c.messages, c.budget)), c.kept) << c.name;
    }
}

TEST(TeamsReply, ThePromptIsTheFixedTextWithTheTranscript) {
    // The line break in the first message has to become a space, so that each message takes one
    // line of the transcript. The percent signs here and in the title must come through unchanged:
    // a "%1" inside a message would be replaced if the text were filled in by one arg() call after
    // another.
    const QList<TeamsMessage> messages{
        message("1", "Ann Lee", "Can we ship Friday?\nThe build is 100% green."),
        message("2", "?", "see %@ and %1"),
    };
    const QString title = QStringLiteral("Launch 50% plan");

    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(TeamsReply::replyPrompt(title, messages),
              QString::fromUtf8(
                  "Draft a reply to the last message of this Teams conversation, using this "
                  "project's records. Write only what the records support, and say what needs "
                  "checking where they do not cover it. Reply in the language of the "
                  "conversation.\n\nTeams conversation \"Launch 50% plan\"\n"
                  "Ann Lee: Can we ship Friday? The build is 100% green.\n"
                  "?: see %@ and %1"));

    L10n::setLang(QStringLiteral("zh"));
    // Only the fixed text and the quotation marks around the title follow the language. The
    // transcript is the same as in English.
    EXPECT_EQ(TeamsReply::replyPrompt(title, messages),
              QString::fromUtf8("根据本项目的记录，为下面这段 Teams "
                                "对话的最后一条消息起草一条回复。只写记录里有依据的内容，记录没有涉"
                                "及的地方说明需要确认。用对话所用的语言回复。\n\n"
                                "Teams 对话「Launch 50% plan」\n"
                                "Ann Lee: Can we ship Friday? The build is 100% green.\n"
                                "?: see %@ and %1"));
    L10n::setLang(QStringLiteral("en"));
}
