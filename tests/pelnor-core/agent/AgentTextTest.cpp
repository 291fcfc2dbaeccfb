/*
 * Pins down the text helpers around the research loop: finding the JSON object in a model's reply,
 * matching a file name the model wrote to a catalog entry, cleaning lists of strings, and
 * composing the catalog and the system prompt. Most checks are tables of input and expected
 * result, run in a loop with the input printed on failure. The functions are called directly with
 * values built in the test, so the tests need no model, library or files and can run in any order.
 * The prompt is checked twice, by its key rules and then word for word.
 */
#include "agent/AgentText.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

using nlohmann::json;

// The search starts at the first opening brace and follows nesting and quoted strings to the brace
// that closes it. A closed span that does not parse is passed over, so {not json} leads on to the
// answer after it. A span that never closes ends the search: in the fourth case the quote after
// the first brace starts a string, the quotes pair up wrongly from there, and the last brace falls
// inside a string.
TEST(AgentTextTest, FirstJsonObject) {
    struct Case {
        const char* text;
        std::optional<json> object;
    };
    // In these initializer lists a pair that begins with a string becomes a member of an object,
    // and other lists become arrays. So {"search", {"a"}} is the key "search" with the array
    // ["a"], while {{"c", 1}} is an object with the one key "c".
    const Case cases[] = {
        {R"(Sure: {"search": ["a"]} done.)", json{{"search", {"a"}}}},
        {R"({"a": "}{\"", "b": {"c": 1}})", json{{"a", "}{\""}, {"b", {{"c", 1}}}}},
        {R"({not json} {"answer": "x"})", json{{"answer", "x"}}},
        {R"("{" {"answer": "y"})",
         std::nullopt}, // the brace in quotes opens an object that never closes
        {R"([1, 2] {"k": [1, {}]})", json{{"k", {1, json::object()}}}},
        {R"({"open": "never closed")", std::nullopt},
        {"no braces at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Both sides are optional, so one comparison covers the value as well as its absence: an
        // object found where none is expected fails too.
        EXPECT_EQ(agent::first_json_object(c.text), c.object) << c.text;
    }
}

// The order of the attempts decides the result. "PLAN" occurs in three of the names, but it equals
// "plan.md" once case and extension are ignored, and that is settled before partial matches are
// considered. A partial match counts only when it is the only one: "review" occurs in a single
// name and is found, while "2026-03" occurs in two and gives nothing, so an ambiguous name is
// never settled by picking the first hit.
TEST(AgentTextTest, ResolveMatchesExactThenLooselyThenUniquely) {
    std::vector<agent::CatalogEntry> entries;
    // The names overlap on purpose: "Plan" is in three of them with different case and position,
    // and one sits in a folder, so each looser kind of match has competitors to choose wrongly
    // from.
    for (const char* name : {"2026-03-01 Plan.md", "2026-03-02 Plan review.md", "Notes.TXT",
                             "Handbook/REPORT.md", "plan.md"}) {
        entries.push_back({.project = "P", .name = name});
    }
    struct Case {
        const char* name;
        const char* found; // nullptr: none
    };
    const Case cases[] = {
        {" plan.md ", "plan.md"},
        {"PLAN", "plan.md"},
        {"2026-03-01 plan.md.md", "2026-03-01 Plan.md"},
        {"notes", "Notes.TXT"},
        {"review", "2026-03-02 Plan review.md"},
        {"report", "Handbook/REPORT.md"},
        {"2026-03", nullptr},
        {"budget", nullptr},
    };
    for (const auto& c : cases) {
        const auto* entry = agent::resolve(entries, c.name);
        if (c.found) {
            // A fatal check, since the next line dereferences the pointer; it ends the whole test,
            // so the cases after a failing one are not tried.
            ASSERT_NE(entry, nullptr) << c.name;
            EXPECT_EQ(entry->name, c.found) << c.name;
        } else {
            EXPECT_EQ(entry, nullptr) << c.name;
        }
    }
}

// strings() takes a pointer so that a missing key can be passed as null. It accepts a list or a
// single string, trims each text, and leaves out blanks and values that are not strings: of the
// five elements here only "a" and "b" remain. Wrong types give an empty result, not an error.
TEST(AgentTextTest, StringsTailAndTooLong) {
    const json list = {" a ", "", 3, "b", json::object()};
    EXPECT_EQ(agent::strings(&list), (std::vector<std::string>{"a", "b"}));
    const json one = "  q  ";
    EXPECT_EQ(agent::strings(&one), std::vector<std::string>{"q"});
    const json blank = "  ";
    EXPECT_TRUE(agent::strings(&blank).empty());
    const json number = 4;
    EXPECT_TRUE(agent::strings(&number).empty());
    EXPECT_TRUE(agent::strings(nullptr).empty());

    // The count is in characters, not bytes. Each of these three characters takes three bytes in
    // UTF-8, so a cut by bytes would split one. A count beyond the length returns the whole text.
    EXPECT_EQ(agent::tail("早上好", 2), "上好");
    EXPECT_EQ(agent::tail("ab", 5), "ab");

    // An oversized request is known either by status 413 or, under status 400, by the wording of
    // the message, and the wordings differ between providers. The last two errors are of other
    // kinds and must not be taken for it.
    EXPECT_TRUE(agent::too_long(CoreError::api("413: payload")));
    EXPECT_TRUE(agent::too_long(CoreError::api("400: This model's maximum context length is 8k")));
    EXPECT_TRUE(agent::too_long(CoreError::api("400: prompt is too long: 210000 tokens")));
    EXPECT_FALSE(agent::too_long(CoreError::network("timeout after 90s (127.0.0.1)")));
    EXPECT_FALSE(agent::too_long(CoreError::refused("no")));
}

TEST(AgentTextTest, CatalogText) {
    // An empty catalog still gives a sentence, so the model is told that there is nothing to read
    // instead of seeing a bare heading.
    EXPECT_EQ(agent::catalog_text({}), "(the project has no records or documents yet)\n");
    const std::vector<agent::CatalogEntry> entries{
        {.project = "P",
         .name = "b.md",
         .outline = "# Title\r\n\n  \nbody\nsections: A | B",
         .chars = 10,
         .transcript_chars = 4},
        {.project = "P", .name = "a.md", .outline = "", .chars = 3},
    };
    // The entries stay in the order given, "b.md" before "a.md"; sorting is left to the library.
    // Blank outline lines and the carriage return are dropped and the remaining lines indented by
    // four spaces, so the six lines of the first outline shrink to three. A transcript size of
    // zero is not mentioned.
    EXPECT_EQ(agent::catalog_text(entries), "- \"b.md\" (10 chars, transcript 4 chars)\n"
                                            "    # Title\n    body\n    sections: A | B\n"
                                            "- \"a.md\" (3 chars)\n");
}

TEST(AgentTextTest, SystemPromptRules) {
    // A language of only spaces counts as none, which selects the rule to answer in the language
    // of the question.
    const auto plain = agent::system_prompt(false, " ");
    EXPECT_TRUE(plain.starts_with("You answer a question that came up in a meeting"));
    EXPECT_FALSE(plain.ends_with("\n"));
    // The newline at the start of the searched text ties the rule number to the beginning of a
    // line, so the same words elsewhere in the prompt would not satisfy the check.
    EXPECT_NE(plain.find("\n2. Answer in the language of the question, also when the documents "
                         "are written in another one. Be concise:"),
              std::string::npos);
    EXPECT_NE(plain.find("\n5. If, after looking, the records really do not answer the question: "
                         "{\"none\": true}. Do not guess.\n6. "),
              std::string::npos);
    EXPECT_NE(plain.find("A file called CORVELA.md is the index of its folder"), std::string::npos);
    // 22 line breaks make 23 lines: 14 up to and including "Rules:", then nine rules of one line
    // each, the last without a break.
    EXPECT_EQ(std::ranges::count(plain, '\n'), 22);

    // The two arguments act on separate rules: the language rewrites rule 2, and allowing general
    // knowledge replaces the "none" object of rule 5 with an answer marked as general. The spaces
    // around the language are trimmed before it is put into the sentence.
    const auto german = agent::system_prompt(true, " German ");
    EXPECT_NE(german.find("\n2. Answer in German, whatever language"), std::string::npos);
    EXPECT_NE(german.find("{\"answer\": \"...\", \"general\": true, \"sources\": []} with a brief "
                          "answer from general knowledge.\n"),
              std::string::npos);
}

// The prompt names the objects that the research loop acts on, so a change of wording here can
// change what the model sends back. Comparing the whole text makes each edit deliberate: a change
// to a shared rule has to be made in both constants.
TEST(AgentTextTest, SystemPromptIsExact) {
    // Adjacent literals are joined with nothing between them, so a line break exists only where \n
    // is written, and a missing space at the end of a literal would run two words together.
    constexpr std::string_view kPlain =
        "You answer a question that came up in a meeting, for the person running it, by "
        "researching their own project: records of earlier sessions (notes, decisions), "
        "documents they added, and the meeting in progress.\n"
        "\n"
        "You work in steps. In each step reply with exactly ONE JSON object and nothing "
        "else:\n"
        "\n"
        "{\"search\": [\"query\", ...]}\n"
        "  Search over everything, by the words of the query and by its meaning. Write "
        "several queries: the question itself, names, the terms a record would use. A "
        "query in another language than the records still finds them by meaning, but an "
        "exact name or number is found only as it is written. The records may be in more "
        "than one language (notes in the user's, meetings and documents in another): "
        "then write the query in each.\n"
        "{\"read\": [\"file name\", ...]}\n"
        "  The full text of records or documents from the catalog.\n"
        "{\"read_transcript\": [\"file name\", ...]}\n"
        "  The word-for-word transcript of a session (long). Use it when the notes are "
        "not enough or the exact words matter.\n"
        "{\"answer\": \"...\", \"sources\": [{\"file\": \"file name\", \"quote\": \"the "
        "sentence it rests on\"}, ...]}\n"
        "  The final answer.\n"
        "\n"
        "Rules:\n"
        "1. Look before you answer: the catalog only lists what exists. Read what looks "
        "relevant; search when you do not know where it is. Stop as soon as you can "
        "answer.\n"
        "2. Answer in the language of the question, also when the documents are written "
        "in another one. Be concise: at most about 150 words or 6 bullets, Markdown "
        "allowed. No preamble, do not restate the question.\n"
        "3. Every claim comes from what you read. Cite inline as [1], [2], ... where the "
        "number is the position in your \"sources\" list. Give the file name exactly as "
        "the catalog has it. Never invent details.\n"
        "4. When sessions disagree, the later one wins; say so if it matters.\n"
        "5. If, after looking, the records really do not answer the question: {\"none\": "
        "true}. Do not guess.\n"
        "6. \"I\", \"me\", \"my\", \"我\" in the question mean the user named under "
        "\"About\". Dates like \"last week\" count from today's date given there; file "
        "names begin with the session's date and time.\n"
        "7. Transcripts come from speech recognition: names and terms may be misspelled. "
        "The glossary lists the right spelling and the forms it was heard as; search for "
        "those forms too, and write the right spelling in your answer.\n"
        "8. A question may follow up on the earlier ones listed under \"Earlier in this "
        "conversation\"; resolve \"he\", \"that\", \"then\" from them, but check the "
        "records again rather than repeating an earlier answer.\n"
        "9. Documents added as a folder are named by their path "
        "(\"Handbook/models/a/REPORT.md\"): the folders say what a file belongs to, and "
        "files of the same name in different folders are different documents. A file "
        "called CORVELA.md is the index of its folder, one line per file saying what is "
        "in it; read it first when you do not know which document to open, then read the "
        "document itself and cite that, not the index.";

    // Differs from kPlain only in rule 2, which names the language, and rule 5, which asks for a
    // general answer instead of "none".
    constexpr std::string_view kGeneralGerman =
        "You answer a question that came up in a meeting, for the person running it, by "
        "researching their own project: records of earlier sessions (notes, decisions), "
        "documents they added, and the meeting in progress.\n"
        "\n"
        "You work in steps. In each step reply with exactly ONE JSON object and nothing "
        "else:\n"
        "\n"
        "{\"search\": [\"query\", ...]}\n"
        "  Search over everything, by the words of the query and by its meaning. Write "
        "several queries: the question itself, names, the terms a record would use. A "
        "query in another language than the records still finds them by meaning, but an "
        "exact name or number is found only as it is written. The records may be in more "
        "than one language (notes in the user's, meetings and documents in another): "
        "then write the query in each.\n"
        "{\"read\": [\"file name\", ...]}\n"
        "  The full text of records or documents from the catalog.\n"
        "{\"read_transcript\": [\"file name\", ...]}\n"
        "  The word-for-word transcript of a session (long). Use it when the notes are "
        "not enough or the exact words matter.\n"
        "{\"answer\": \"...\", \"sources\": [{\"file\": \"file name\", \"quote\": \"the "
        "sentence it rests on\"}, ...]}\n"
        "  The final answer.\n"
        "\n"
        "Rules:\n"
        "1. Look before you answer: the catalog only lists what exists. Read what looks "
        "relevant; search when you do not know where it is. Stop as soon as you can "
        "answer.\n"
        "2. Answer in German, whatever language the question and the records are in; "
        "keep the names of people, companies and products as the records have them, and "
        "terms of the trade that are normally left untranslated. Be concise: at most "
        "about 150 words or 6 bullets, Markdown allowed. No preamble, do not restate the "
        "question.\n"
        "3. Every claim comes from what you read. Cite inline as [1], [2], ... where the "
        "number is the position in your \"sources\" list. Give the file name exactly as "
        "the catalog has it. Never invent details.\n"
        "4. When sessions disagree, the later one wins; say so if it matters.\n"
        "5. If, after looking, the records really do not answer the question: "
        "{\"answer\": \"...\", \"general\": true, \"sources\": []} with a brief answer "
        "from general knowledge.\n"
        "6. \"I\", \"me\", \"my\", \"我\" in the question mean the user named under "
        "\"About\". Dates like \"last week\" count from today's date given there; file "
        "names begin with the session's date and time.\n"
        "7. Transcripts come from speech recognition: names and terms may be misspelled. "
        "The glossary lists the right spelling and the forms it was heard as; search for "
        "those forms too, and write the right spelling in your answer.\n"
        "8. A question may follow up on the earlier ones listed under \"Earlier in this "
        "conversation\"; resolve \"he\", \"that\", \"then\" from them, but check the "
        "records again rather than repeating an earlier answer.\n"
        "9. Documents added as a folder are named by their path "
        "(\"Handbook/models/a/REPORT.md\"): the folders say what a file belongs to, and "
        "files of the same name in different folders are different documents. A file "
        "called CORVELA.md is the index of its folder, one line per file saying what is "
        "in it; read it first when you do not know which document to open, then read the "
        "document itself and cite that, not the index.";

    EXPECT_EQ(agent::system_prompt(false, ""), kPlain);
    EXPECT_EQ(agent::system_prompt(true, " German "), kGeneralGerman);
}

} // namespace
} // namespace pelnor
