/*
 * Tests which known names are offered for typed text, in which order, and how arrow keys move
 * through the offers. Ranking decides whether a name fits and how well; suggestions sort by that
 * rank and cut to a limit. Canonical naming is the separate step that maps a finished entry to the
 * spelling already known.
 */
#include "speakers/names/NameOffers.h"
#include "speakers/names/NameOfferKeys.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

TEST(NameOffersTest, Ranks) {
    struct Case {
        const char* name;
        const char* typed;
        std::optional<int> rank;
    };
    // Rank 0 is the start of the name, 1 the start of a later word or of the whole romanized name,
    // 2 the start at a later syllable, and 3 a hit inside. An inside hit needs three Latin letters
    // ("mit" but not "mi"), while one Han character is enough. Initials work only for syllables:
    // "wxm" finds 王小明, "js" does not find John Smith.
    for (const auto& [name, typed, rank] : {
             Case{"John Smith", "jo", 0},
             Case{"John Smith", "John S", 0},
             Case{"John Smith", "johns", 0},
             Case{"John Smith", "smi", 1},
             Case{"John Smith", "sm", 1},
             Case{"John Smith", "mit", 3},
             Case{"John Smith", "ohn", 3},
             Case{"John Smith", "mi", std::nullopt},
             Case{"John Smith", "js", std::nullopt},
             Case{"John Smith", "oh", std::nullopt},
             Case{"John Smith", " .-", std::nullopt},
             Case{"王小明", "王", 0},
             Case{"王小明", "wa", 1},
             Case{"王小明", "wangx", 1},
             Case{"王小明", "wxm", 1},
             Case{"王小明", "xiao", 2},
             Case{"王小明", "xm", 2},
             Case{"王小明", "ming", 2},
             Case{"王小明", "小", 3},
             // Whole characters: a consonant alone is neither the start nor a part of the
             // character it makes with its vowel sign.
             Case{"किरण", "कि", 0},
             Case{"किरण", "क", std::nullopt},
             Case{"अकि", "क", std::nullopt},
             Case{"अकि", "कि", 3},
         }) {
        EXPECT_EQ(NameOffers::nameRank(u(name), u(typed)), rank) << name << " / " << typed;
    }
}

TEST(NameOffersTest, Suggestions) {
    // John Smith and Johnny both rank 0 and keep their given order; Mary Johnson follows with rank
    // 1 although she is listed first. Jo Anne does not contain "john".
    EXPECT_EQ(NameOffers::nameSuggestions(" john ",
                                          {"Mary Johnson", "John Smith", "Johnny", "Jo Anne"}, 6),
              (QStringList{"John Smith", "Johnny", "Mary Johnson"}));
    // Eight names hold seven different ones, since Anna is offered once; the limit of six then
    // cuts Ansel.
    EXPECT_EQ(NameOffers::nameSuggestions(
                  "an", {"Anna", "Anna", "Andy", "Ann", "Anton", "Anita", "Anders", "Ansel"}, 6),
              (QStringList{"Anna", "Andy", "Ann", "Anton", "Anita", "Anders"}));
    EXPECT_TRUE(NameOffers::nameSuggestions("  ", {"Anna"}, 6).isEmpty());
    EXPECT_TRUE(NameOffers::nameSuggestions("?!", {"Anna"}, 6).isEmpty());
}

TEST(NameOffersTest, CanonicalNames) {
    EXPECT_EQ(NameOffers::canonicalName("Anna ", {"Anna"}), "Anna");
    EXPECT_EQ(NameOffers::canonicalName("anna", {"Anna"}), "Anna");
    EXPECT_EQ(NameOffers::canonicalName(u("ÁNNA"), {"Anna"}), "Anna");
    // Both known names fold to the typed text, so there is no single answer and the text is
    // returned as typed.
    EXPECT_EQ(NameOffers::canonicalName("anna", {"Anna", "ANNA"}), "anna");
    EXPECT_EQ(NameOffers::canonicalName("Bob", {"Anna"}), "Bob");
    EXPECT_EQ(NameOffers::canonicalName(u("Zhang\u3000San"), {"Zhang San"}), "Zhang San");
    EXPECT_EQ(NameOffers::canonicalName(" \t", {"Anna"}), "");
}

TEST(NameOfferKeysTest, Arrows) {
    struct Case {
        int count;
        std::optional<int> before;
        int delta;
        bool composing;
        bool handled;
        std::optional<int> after;
    };
    // Moving up from the first offer clears the highlight and is handled; moving up again is not,
    // so the key stays free for other use. At the last offer a step down is handled without
    // moving. While an input method is composing, the step is neither handled nor applied.
    for (const auto& [count, before, delta, composing, handled, after] : {
             Case{3, std::nullopt, 1, false, true, 0},
             Case{3, std::nullopt, -1, false, false, std::nullopt},
             Case{3, 0, -1, false, true, std::nullopt},
             Case{3, 1, -1, false, true, 0},
             Case{3, 2, 1, false, true, 2},
             Case{0, std::nullopt, 1, false, false, std::nullopt},
             Case{3, 1, 1, true, false, 1},
         }) {
        // The step changes its argument in place, and the table entry is const, so each case works
        // on a copy.
        std::optional<int> chosen = before;
        EXPECT_EQ(NameOfferKeys::step(count, chosen, delta, composing), handled);
        EXPECT_EQ(chosen, after);
    }
}

} // namespace
} // namespace corvela
