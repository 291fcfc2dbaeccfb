/*
 * Checks how hot words are written into recognized text. A parameterized table sends a text and
 * its terms through Hotwords::apply and compares the whole result, so an unwanted change fails a
 * case just as a missing one does. Two further tests check the cutting into word tokens and the
 * edit distance on their own.
 */
#include "recognition/Hotwords.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

struct HotwordCase {
    const char* name;
    const char* text;
    std::vector<const char*> terms;
    const char* expected;
};

class HotwordsApplyTest : public ::testing::TestWithParam<HotwordCase> {};

TEST_P(HotwordsApplyTest, PutsInTheTermsAsSpecified) {
    const HotwordCase& c = GetParam();
    QStringList terms;
    for (const char* term : c.terms) {
        // Terms and texts hold Chinese as UTF-8 literals, so both are decoded before the call.
        terms.append(QString::fromUtf8(term));
    }
    EXPECT_EQ(Hotwords::apply(QString::fromUtf8(c.text), terms), QString::fromUtf8(c.expected));
}

// Cases that leave the text alone matter as much as the replacing ones. "unboarding" is one
// substitution from "Onboarding" yet stays, because the first letters differ, and "team" is one
// edit from "Teams" yet stays as a common word. A two-word term may swallow a comma between its
// words but does not reach across a line break.
INSTANTIATE_TEST_SUITE_P(
    Cases, HotwordsApplyTest,
    ::testing::Values(
        HotwordCase{"CjkAndLetterlessTermsIgnored", "the api", {"接口API", "123"}, "the api"},
        HotwordCase{"NoAsciiWords", "我们开会", {"Pelnor"}, "我们开会"},
        HotwordCase{"CaseFixedInLongTerm",
                    "we open a websocket daily",
                    {"WebSocket"},
                    "we open a WebSocket daily"},
        HotwordCase{"TwoEditsForTenCharacters",
                    "start the onbordin",
                    {"Onboarding"},
                    "start the Onboarding"},
        HotwordCase{
            "FirstLetterMustAgree", "start the unboarding", {"Onboarding"}, "start the unboarding"},
        HotwordCase{"ShortTermFixesCase", "the api works", {"API"}, "the API works"},
        HotwordCase{"TwoCharacterTermsNeverPutIn", "ai", {"AI"}, "ai"},
        HotwordCase{"CommonWordSameButCase", "in order", {"Order"}, "in Order"},
        HotwordCase{"CommonWordBlocksEdit", "our team", {"Teams"}, "our team"},
        HotwordCase{"CommonWordExactPlural", "our teams", {"Teams"}, "our Teams"},
        HotwordCase{
            "TwoWordTerm", "the sprint review is", {"Sprint Review"}, "the Sprint Review is"},
        HotwordCase{"WindowSpansPunctuation", "sprint, review", {"Sprint Review"}, "Sprint Review"},
        HotwordCase{
            "WindowStopsAtLineBreak", "sprint\nreview", {"Sprint Review"}, "sprint\nreview"},
        HotwordCase{"SeveralReplacementsBackToFront",
                    "kubernetes and the api and kubernetis",
                    {"Kubernetes", "API"},
                    "Kubernetes and the API and Kubernetes"},
        HotwordCase{
            "ExactTermLeftAndOthersFixed", "Pelnor and pelnor", {"Pelnor"}, "Pelnor and Pelnor"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HotwordsTest, WordTokensAreAsciiRuns) {
    std::vector<QString> texts;
    for (const auto& token :
         Hotwords::wordTokens(QString::fromUtf8("don't state-of-the-art café"))) {
        texts.push_back(token.text);
    }
    // Apostrophes and hyphens stay inside a token, while é is outside ASCII and ends one, which
    // leaves "caf".
    EXPECT_EQ(texts, (std::vector<QString>{"don't", "state-of-the-art", "caf"}));
}

TEST(HotwordsTest, DistanceCountsSwapsAsOneEdit) {
    const auto chars = [](const char* s) {
        std::vector<QString> out;
        for (const QChar c : QString::fromUtf8(s)) {
            out.push_back(QString(c));
        }
        return out;
    };
    EXPECT_EQ(Hotwords::distance(chars("ab"), chars("ba")), 1);
    // Two insertions are needed, the "a" after "onbo" and the final "g".
    EXPECT_EQ(Hotwords::distance(chars("onbordin"), chars("onboarding")), 2);
    EXPECT_EQ(Hotwords::distance(chars(""), chars("abc")), 3);
    EXPECT_EQ(Hotwords::distance(chars("kitten"), chars("sitting")), 3);
}

} // namespace
} // namespace corvela
