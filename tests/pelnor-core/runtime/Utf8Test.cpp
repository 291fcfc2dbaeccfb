/*
 * Checks trimming, validation, repair, counting and case mapping of UTF-8 text, with ill-formed
 * input as the main concern. Reading goes character by character through a position that the
 * reader itself advances, and a policy decides how many replacement characters a broken sequence
 * gives.
 */
#include "runtime/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelnor {
namespace {

TEST(Utf8, TrimAndLossyText) {
    EXPECT_EQ(trim("\u3000 a b\u2003\n"), "a b");
    EXPECT_EQ(trim_end("x\u00a0"), "x");
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(lossy_utf8("a\xff"
                         "b"),
              "a\uFFFDb");
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80")); // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));     // overlong
    EXPECT_TRUE(is_valid_utf8("会议 ok"));
}

TEST(Utf8, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(lossy_utf8("ok"), "ok");
    EXPECT_EQ(lossy_utf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A cut-off three-byte sequence is one replacement.
    EXPECT_EQ(lossy_utf8("\xE4\xBD"), "\xEF\xBF\xBD");
    // The first three bytes form one whole character and the stray byte becomes one replacement,
    // which makes two.
    EXPECT_EQ(char_count(lossy_utf8("\xE4\xBD\xA0\xFF")), 2u);
}

// The two reading policies part only on ill-formed input: one replacement for a maximal
// ill-formed subsequence, or one for each byte.
TEST(Utf8, TheReadingPolicyDecidesHowManyReplacementsABrokenSequenceGives) {
    // The truncated four-byte sequence gives one replacement or three, depending on the policy.
    // The surrogate gives three under both, because 0xA0 may not follow 0xED and so no two of its
    // bytes form a valid beginning.
    const struct {
        std::string text;
        std::vector<char32_t> maximal;
        std::vector<char32_t> eachByte;
    } cases[] = {
        {"a\xE4\xBD", {U'a', 0xFFFD}, {U'a', 0xFFFD, 0xFFFD}}, // cut-off ideograph
        {"\xF0\x9F\x98x", {0xFFFD, U'x'}, {0xFFFD, 0xFFFD, 0xFFFD, U'x'}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, {0xFFFD, 0xFFFD, 0xFFFD}}, // surrogate
        {"\xE4\xBD\xA0", {0x4F60}, {0x4F60}},
    };
    for (const auto& c : cases) {
        for (auto [policy, expected] : {std::pair{IllFormed::maximalSubpart, c.maximal},
                                        std::pair{IllFormed::eachByte, c.eachByte}}) {
            std::vector<char32_t> read;
            // The loop has no step of its own: next_char moves pos past what it read, and must do
            // so on broken bytes too or the loop would not end.
            for (std::size_t pos = 0; pos < c.text.size();) {
                read.push_back(next_char(c.text, pos, policy));
            }
            EXPECT_EQ(read, expected) << c.text << " " << static_cast<int>(policy);
        }
    }
    // Counting follows the maximal policy: the letter and one replacement, not two.
    EXPECT_EQ(char_count("a\xE4\xBD"), 2u);
}

TEST(Utf8, CountsCutsAndCases) {
    EXPECT_EQ(char_count("会议 ok"), 5u);
    EXPECT_EQ(first_chars("会议 ok", 2), "会议");
    EXPECT_EQ(first_chars("ok", 5), "ok");
    // Each ideograph takes three bytes, so character 2 starts at byte 6. An index past the end
    // gives the text's length, as the next line shows.
    EXPECT_EQ(byte_offset_of_char("会议 ok", 2), 6u);
    EXPECT_EQ(byte_offset_of_char("ok", 9), 2u);
    EXPECT_EQ(to_lower("ÄBC Ω"), "äbc ω");
    EXPECT_EQ(to_lower("A\xFF"), "a\uFFFD");
    EXPECT_EQ(ascii_lower("ÄBC"), "Äbc");
    EXPECT_EQ(trim(" \t\n"), "");
    EXPECT_EQ(trim_start("\u2028x "), "x ");
}

} // namespace
} // namespace pelnor
