#include "agent/AgentText.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

using nlohmann::json;

TEST(AgentTextTest, FirstJsonObject) {
    struct Case {
        const char* text;
        std::optional<json> object;
    };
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
        EXPECT_EQ(agent::first_json_object(c.text), c.object) << c.text;
    }
}

TEST(AgentTextTest, ResolveMatchesExactThenLooselyThenUniquely) {
    std::vector<agent::CatalogEntry> entries;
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
            ASSERT_NE(entry, nullptr) << c.name;
            EXPECT_EQ(entry->name, c.found) << c.name;
        } else {
            EXPECT_EQ(entry, nullptr) << c.name;
        }
    }
}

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

    EXPECT_EQ(agent::tail("早上好", 2), "上好");
    EXPECT_EQ(agent::tail("ab", 5), "ab");

    EXPECT_TRUE(agent::too_long(CoreError::api("413: payload")));
    EXPECT_TRUE(agent::too_long(CoreError::api("400: This model's maximum context length is 8k")));
    EXPECT_TRUE(agent::too_long(CoreError::api("400: prompt is too long: 210000 tokens")));
    EXPECT_FALSE(agent::too_long(CoreError::network("timeout after 90s (127.0.0.1)")));
    EXPECT_FALSE(agent::too_long(CoreError::refused("no")));
}

TEST(AgentTextTest, CatalogText) {
    EXPECT_EQ(agent::catalog_text({}), "(the project has no records or documents yet)\n");
    const std::vector<agent::CatalogEntry> entries{
        {.project = "P",
         .name = "b.md",
         .outline = "# Title\r\n\n  \nbody\nsections: A | B",
         .chars = 10,
         .transcript_chars = 4},
        {.project = "P", .name = "a.md", .outline = "", .chars = 3},
    };
    EXPECT_EQ(agent::catalog_text(entries), "- \"b.md\" (10 chars, transcript 4 chars)\n"
                                            "    # Title\n    body\n    sections: A | B\n"
                                            "- \"a.md\" (3 chars)\n");
}

TEST(AgentTextTest, SystemPromptRules) {
    const auto plain = agent::system_prompt(false, " ");
    EXPECT_TRUE(plain.starts_with("You answer a question that came up in a meeting"));
    EXPECT_FALSE(plain.ends_with("\n"));
    EXPECT_NE(plain.find("\n2. Answer in the language of the question, also when the documents "
                         "are written in another one. Be concise:"),
              std::string::npos);
    EXPECT_NE(plain.find("\n5. If, after looking, the records really do not answer the question: "
                         "{\"none\": true}. Do not guess.\n6. "),
              std::string::npos);
    EXPECT_NE(plain.find("A file called CORVELA.md is the index of its folder"), std::string::npos);
    EXPECT_EQ(std::ranges::count(plain, '\n'), 22);

    const auto german = agent::system_prompt(true, " German ");
    EXPECT_NE(german.find("\n2. Answer in German, whatever language"), std::string::npos);
    EXPECT_NE(german.find("{\"answer\": \"...\", \"general\": true, \"sources\": []} with a brief "
                          "answer from general knowledge.\n"),
              std::string::npos);
}

} // namespace
} // namespace pelnor
