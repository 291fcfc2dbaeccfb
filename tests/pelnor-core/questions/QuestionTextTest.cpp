/*
 * Checks the text side of question handling: spotting a likely question, reading the model's
 * extracted list, dropping repeats, dating a question by the transcript and recognising a reply
 * that the knowledge base has no answer. The functions are called directly, without an engine or a
 * model. The prompts are tested along with them because parser and prompt have to agree: the
 * extraction prompt asks for the "Q: " and " || " that parse_questions reads, and the answer
 * prompt for the NO_KB that says_no_kb looks for.
 */
#include "questions/QuestionText.h"
#include "questions/QuestionPrompts.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

TEST(QuestionTextTest, CheapMarkers) {
    // A marker is enough, the sentence isn't understood: "How we did it" passes although it is a
    // statement. The question mark may stand in the middle, 吗 works without one, and a question
    // word may follow a comma. It has to be a whole word, though, so the "how" in "Somehow"
    // doesn't count.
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
    // Eight lines go in and four questions come out. The prefix has to start the line with a
    // capital Q, while the full-width colon is accepted as well. A second half equal to the first
    // is dropped, so "Same" has no original. When the first half is empty the second one moves up
    // to be the question, and when both are empty the line is skipped.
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
    // A question with nothing but punctuation counts as a duplicate even when there is nothing to
    // compare it with, so a caller that skips duplicates skips it too.
    EXPECT_TRUE(is_duplicate(" ?!, ", {}));
    EXPECT_TRUE(is_duplicate("when do we SHIP", {"Other thing", "When do we ship?"}));
    // One shared word, "the", doesn't make two questions the same.
    EXPECT_FALSE(is_duplicate("when do we ship the app", {"who pays for the server"}));
    // 4 common of 6 distinct characters.
    EXPECT_TRUE(is_duplicate("预算多少", {"预算是多少呢"}));
    EXPECT_FALSE(is_duplicate("预算多少", {"时间安排"}));
}

TEST(QuestionTextTest, DatesAQuestionByItsClosestLine) {
    const std::vector<std::string> lines{"hello everyone", "the database migration plan",
                                         "the migration is risky", "数据库迁移"};
    const std::vector<double> times{10, 20, 30, 40};
    // The line at 20 shares both "database" and "migration" with the question, the one at 30 just
    // "migration", so the better match wins over the later line.
    EXPECT_EQ(closest_line_time("When is the database migration?", lines, times), 20);
    // Chinese has no spaces to split at, so pairs of characters are compared: 数据, 据库 and 迁移 are
    // found in the last line even though 怎么 stands between them in the question.
    EXPECT_EQ(closest_line_time("数据库怎么迁移", lines, times), 40);
    // Without a match the question gets the time of the first line, and without any times it gets
    // 0, so the caller has a number either way.
    EXPECT_EQ(closest_line_time("unrelated words", lines, times), 10);
    EXPECT_EQ(closest_line_time("database", lines, {}), 0);
    // Common words and single letters are left out, or "the" would tie a question to nearly any
    // English line. A run of three Chinese characters gives two overlapping pairs.
    EXPECT_EQ(match_terms("The API, and 数据库 x"), (std::set<std::string>{"api", "数据", "据库"}));
}

TEST(QuestionTextTest, NoKbReplies) {
    // Case, quotes, Markdown stars, a final full stop and a space in place of the underscore make
    // no difference. A long reply that merely begins with NO_KB is not taken for one, and neither
    // is an empty reply.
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
    // A given language changes rules 7 and 12 of the extraction prompt. The searched text for rule
    // 12 runs on to "13." to make sure the next rule still begins on its own line.
    EXPECT_NE(english.find("7. Rewrite each item as one clear standalone question, written in "
                           "English whatever language the transcript is in."),
              std::string::npos);
    EXPECT_NE(english.find("\"Q: <the question in English> || <the question in the transcript's "
                           "language>\".\n13."),
              std::string::npos);
    const auto plain = extract_prompt("");
    EXPECT_NE(plain.find("question, in the language of the transcript.\n"), std::string::npos);
    EXPECT_NE(plain.find("prefixed with \"Q: \".\n13."), std::string::npos);
    // The first argument chooses what happens when the passages don't help: false asks for a bare
    // NO_KB, true for a general answer.
    EXPECT_NE(answer_prompt(false, "").find("reply with exactly NO_KB and nothing else."),
              std::string::npos);
    EXPECT_NE(answer_prompt(true, "German").find("1. Answer in German, whatever language"),
              std::string::npos);
}

TEST(QuestionTextTest, PromptsAreExact) {
    // Adjacent literals are joined with nothing between them, so the space at the end of a piece
    // belongs to the prompt. Changing a prompt on purpose means changing its copy here too.
    constexpr std::string_view kClassifier =
        "Classify the text.\n"
        "Return exactly one token: YES or NO.\n"
        "Return YES only if the text contains a direct question or a clear request for "
        "information.\n"
        "Rhetorical tags (right?, okay?, you know?) are NOT questions.\n"
        "If the text is a statement, fragment, narration, or noisy ASR, return NO.\n"
        "Do not output anything except YES or NO.";

    constexpr std::string_view kExtractGerman =
        "Extract the speaker's intended questions from this noisy meeting transcript.\n"
        "\n"
        "Rules:\n"
        "1. The transcript may contain ASR errors, filler words, repetition, and broken "
        "sentences.\n"
        "2. Identify only high-confidence questions or requests for help/information.\n"
        "3. Merge overlapping or closely related fragments into a single question.\n"
        "4. Do NOT output multiple rephrasings of the same underlying question.\n"
        "5. If two candidate questions would have substantially the same answer, keep "
        "only one.\n"
        "6. Prefer fewer, broader questions over many narrow duplicate questions.\n"
        "7. Rewrite each item as one clear standalone question, written in German "
        "whatever language the transcript is in. Keep the names of people, companies and "
        "products as the transcript has them, and terms of the trade that are normally "
        "left untranslated.\n"
        "8. Ignore rhetorical tags such as \"right?\", \"okay?\", \"you know?\", and "
        "\"you see?\".\n"
        "9. Ignore statements, narration, examples, and side comments unless they "
        "clearly imply a request for information.\n"
        "10. Do not invent topics that are not grounded in the transcript.\n"
        "11. Return at most 5 questions.\n"
        "12. Return one question per line prefixed with \"Q: \". When the transcript is "
        "not in German, put the same question in the transcript's language after it on "
        "the same line, separated by \" || \": \"Q: <the question in German> || <the "
        "question in the transcript's language>\".\n"
        "13. If there are no real questions, return exactly NONE.";

    // Differs from the German prompt in rules 7 and 12 alone: no target language, and therefore no
    // second version of the question after " || ".
    constexpr std::string_view kExtractPlain =
        "Extract the speaker's intended questions from this noisy meeting transcript.\n"
        "\n"
        "Rules:\n"
        "1. The transcript may contain ASR errors, filler words, repetition, and broken "
        "sentences.\n"
        "2. Identify only high-confidence questions or requests for help/information.\n"
        "3. Merge overlapping or closely related fragments into a single question.\n"
        "4. Do NOT output multiple rephrasings of the same underlying question.\n"
        "5. If two candidate questions would have substantially the same answer, keep "
        "only one.\n"
        "6. Prefer fewer, broader questions over many narrow duplicate questions.\n"
        "7. Rewrite each item as one clear standalone question, in the language of the "
        "transcript.\n"
        "8. Ignore rhetorical tags such as \"right?\", \"okay?\", \"you know?\", and "
        "\"you see?\".\n"
        "9. Ignore statements, narration, examples, and side comments unless they "
        "clearly imply a request for information.\n"
        "10. Do not invent topics that are not grounded in the transcript.\n"
        "11. Return at most 5 questions.\n"
        "12. Return one question per line prefixed with \"Q: \".\n"
        "13. If there are no real questions, return exactly NONE.";

    constexpr std::string_view kAnswerNoKb =
        "You answer questions raised during a meeting, for the person running it.\n"
        "You get the question and numbered reference passages [1], [2], ... from the "
        "user's own knowledge base.\n"
        "\n"
        "Rules:\n"
        "1. Answer in the language of the question. Be concise: at most about 120 words "
        "or 5 bullets.\n"
        "2. Prefer the passages. When a sentence relies on one, cite it inline like [1]. "
        "Never invent details that the passages do not contain.\n"
        "3. If the passages do not answer the question, only touch it vaguely, or there "
        "are none: reply with exactly NO_KB and nothing else. Do not guess or hedge.\n"
        "4. No preamble and do not restate the question. Markdown is fine (bullets, "
        "bold).";

    // Rule 1 names the language and rule 3 asks for a general answer instead of NO_KB. The mark in
    // rule 3 uses full-width brackets, the same characters that the engine's answers carry.
    constexpr std::string_view kAnswerGeneralGerman =
        "You answer questions raised during a meeting, for the person running it.\n"
        "You get the question and numbered reference passages [1], [2], ... from the "
        "user's own knowledge base.\n"
        "\n"
        "Rules:\n"
        "1. Answer in German, whatever language the question and the passages are in. "
        "Keep the names of people, companies and products as the passages have them, and "
        "terms of the trade that are normally left untranslated. Be concise: at most "
        "about 120 words or 5 bullets.\n"
        "2. Prefer the passages. When a sentence relies on one, cite it inline like [1]. "
        "Never invent details that the passages do not contain.\n"
        "3. If the passages do not answer the question (or there are none): first one "
        "line saying the knowledge base has nothing on it, then a brief general answer "
        "that starts with \"（非知识库）\".\n"
        "4. No preamble and do not restate the question. Markdown is fine (bullets, "
        "bold).";

    EXPECT_EQ(classifier_prompt(), kClassifier);
    // The spaces here and the line break after "German" below must not reach the prompt; a
    // language name is trimmed at both ends before it is put in.
    EXPECT_EQ(extract_prompt(" German "), kExtractGerman);
    EXPECT_EQ(extract_prompt(""), kExtractPlain);
    EXPECT_EQ(answer_prompt(false, ""), kAnswerNoKb);
    EXPECT_EQ(answer_prompt(true, "German\n"), kAnswerGeneralGerman);
}

} // namespace
} // namespace pelnor
