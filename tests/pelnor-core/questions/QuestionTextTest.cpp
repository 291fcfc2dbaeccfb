#include "questions/QuestionText.h"
#include "questions/QuestionPrompts.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

TEST(QuestionTextTest, CheapMarkers) {
    const std::pair<const char*, bool> cases[] = {
        {"Is the release on Friday?", true},
        {"发布时间定了吗", true},
        {"we wonder, how does it scale", true},
        {"How we did it", true},
        {"Somehow it works", false},
        {"The plan is fine.", false},
        {"   ", false},
        {"Right? I think so", true},
    };
    for (const auto& [text, question] : cases) {
        EXPECT_EQ(looks_like_question(text), question) << text;
    }
}

TEST(QuestionTextTest, ParsesExtractedQuestions) {
    const auto parsed = parse_questions("Q: When do we ship?  ||  我们什么时候发布？\n"
                                        "Q：预算是多少？\n"
                                        "1. Q: numbered\n"
                                        "q: lower case\n"
                                        "Q: Same || Same\n"
                                        "Q:  || only after\n"
                                        "Q: ||\n"
                                        "Q:\n");
    const std::vector<ParsedQuestion> expected{
        {"When do we ship?", "我们什么时候发布？"},
        {"预算是多少？", std::nullopt},
        {"Same", std::nullopt},
        {"only after", std::nullopt},
    };
    EXPECT_EQ(parsed, expected);
}

TEST(QuestionTextTest, Duplicates) {
    EXPECT_TRUE(is_duplicate(" ?!, ", {}));
    EXPECT_TRUE(is_duplicate("when do we SHIP", {"Other thing", "When do we ship?"}));
    EXPECT_FALSE(is_duplicate("when do we ship the app", {"who pays for the server"}));
    // 4 common of 6 distinct characters.
    EXPECT_TRUE(is_duplicate("预算多少", {"预算是多少呢"}));
    EXPECT_FALSE(is_duplicate("预算多少", {"时间安排"}));
}

TEST(QuestionTextTest, DatesAQuestionByItsClosestLine) {
    const std::vector<std::string> lines{"hello everyone", "the database migration plan",
                                         "the migration is risky", "数据库迁移"};
    const std::vector<double> times{10, 20, 30, 40};
    EXPECT_EQ(closest_line_time("When is the database migration?", lines, times), 20);
    EXPECT_EQ(closest_line_time("数据库怎么迁移", lines, times), 40);
    EXPECT_EQ(closest_line_time("unrelated words", lines, times), 10);
    EXPECT_EQ(closest_line_time("database", lines, {}), 0);
    EXPECT_EQ(match_terms("The API, and 数据库 x"), (std::set<std::string>{"api", "数据", "据库"}));
}

TEST(QuestionTextTest, NoKbReplies) {
    const std::pair<const char*, bool> cases[] = {
        {"NO_KB", true},
        {"no kb", true},
        {"NO_KB.", true},
        {"**No KB**", true},
        {"\"NO_KB\"", true},
        {"Nothing", false},
        {"", false},
        {"NO_KB because the passages only talk about something else entirely and not the question",
         false},
    };
    for (const auto& [reply, no] : cases) {
        EXPECT_EQ(says_no_kb(reply), no) << reply;
    }
}

TEST(QuestionTextTest, PromptsCarryTheLanguage) {
    const auto english = extract_prompt("  English ");
    EXPECT_NE(english.find("7. Rewrite each item as one clear standalone question, written in "
                           "English whatever language the transcript is in."),
              std::string::npos);
    EXPECT_NE(english.find("\"Q: <the question in English> || <the question in the transcript's "
                           "language>\".\n13."),
              std::string::npos);
    const auto plain = extract_prompt("");
    EXPECT_NE(plain.find("question, in the language of the transcript.\n"), std::string::npos);
    EXPECT_NE(plain.find("prefixed with \"Q: \".\n13."), std::string::npos);
    EXPECT_NE(answer_prompt(false, "").find("reply with exactly NO_KB and nothing else."),
              std::string::npos);
    EXPECT_NE(answer_prompt(true, "German").find("1. Answer in German, whatever language"),
              std::string::npos);
}

} // namespace
} // namespace pelnor
