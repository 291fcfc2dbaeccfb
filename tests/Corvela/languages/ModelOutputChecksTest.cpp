/*
 * Checks the filters around a language model's text. Vocabulary entries go in as prompt lines, and
 * what comes back is accepted or refused as a caption fix or as a translation. The caption check
 * builds on the token helpers tested before it and on a length ratio, while the translation check
 * compares the output with its source and with the script the target language expects. The tables
 * put rows close to the bounds, so moving a threshold shows up as a failing row.
 */
#include "languages/ModelOutputChecks.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Checks = ModelOutputChecks;

TEST(ModelOutputChecks, PromptLinesTakeTheFirst80AcceptedEntriesWithoutNotes) {
    QList<Vocabulary::Entry> entries;
    for (int i = 0; i < 110; ++i) {
        // Indexes 5, 16, 27 and so on up to 104 become suggested entries, and each entry has a
        // note that must not reach the prompt.
        Vocabulary::Entry entry{
            QStringLiteral("term%1").arg(i), {}, QStringLiteral("note"), i % 11 == 5};
        // One entry with aliases is enough to show the separators: a bar after the term, commas
        // between aliases.
        if (i == 0) {
            entry.aliases = {QStringLiteral("turm"), QStringLiteral("tern")};
        }
        entries.append(entry);
    }
    const QStringList lines = Checks::vocabularyPromptLines(entries);
    ASSERT_EQ(lines.size(), 80);
    EXPECT_EQ(lines[0], u"term0 | turm, tern");
    EXPECT_EQ(lines[1], u"term1");
    // A suggested entry is skipped without using up a place, which is why the 80 lines reach past
    // term79.
    EXPECT_FALSE(lines.contains(u"term5"));
    EXPECT_EQ(lines.back(), u"term87"); // 8 suggested entries fall among the first 88
}

TEST(ModelOutputChecks, TokensSplitLatinRunsAndSingleEastAsianCharacters) {
    // Latin letters and digits stay together in lowercase, so 3pm is one token, while the Chinese
    // characters split apart even without a space between them.
    EXPECT_EQ(Checks::comparisonTokens(QStringLiteral("Zoom会议 at 3pm")),
              (QStringList{"zoom", "会", "议", "at", "3pm"}));
    EXPECT_TRUE(Checks::comparisonTokens(QStringLiteral("…!?")).isEmpty());
    // b and d occur on both sides; a, c and x have no partner and do not count.
    EXPECT_EQ(Checks::commonTokenCount({"a", "b", "c", "d"}, {"b", "x", "d"}), 2);
    EXPECT_EQ(Checks::commonTokenCount({}, {"a"}), 0);
}

TEST(ModelOutputChecks, PlausibleCaptionFixes) {
    struct Row {
        const char* original;
        const char* corrected;
        bool expected;
    };
    const Row rows[] = {
        {"we meet at nine", "  we meet at nine \n", false}, // the same after trimming
        {"we meet at nine", "   ", false},
        {"我们九点开会", "We meet at nine", false},                   // script mix differs by 1.0
        {"abcde", "abcdefgh", false},                                 // ratio 1.6, bound excluded
        {"!!! ???", "Hello there", false},                            // no tokens in the original
        {"one two three four five", "one two tree four five", true},  // 4 of 5 kept
        {"one two three four five", "one too tree fore five", false}, // 2 of 5 kept
    };
    // Both strings are printed with a failure, since the expectation itself would not tell which
    // row broke.
    for (const Row& row : rows) {
        EXPECT_EQ(Checks::isPlausibleCaptionFix(QString::fromUtf8(row.original),
                                                QString::fromUtf8(row.corrected)),
                  row.expected)
            << row.original << " -> " << row.corrected;
    }
    // One token kept whole: only the length ratio decides, 1.59 passing and 1.6 not.
    const QString word(100, u'a');
    // 100 letters, a space and 58 more make 159 characters against 100; the next line adds one
    // more and reaches the excluded bound.
    EXPECT_TRUE(Checks::isPlausibleCaptionFix(word, word + u' ' + QString(58, u'b')));
    EXPECT_FALSE(Checks::isPlausibleCaptionFix(word, word + u' ' + QString(59, u'b')));
}

TEST(ModelOutputChecks, UsableTranslations) {
    struct Row {
        const char* output;
        const char* source;
        const char* target;
        bool expected;
    };
    const Row rows[] = {
        {"", "Hello", "zh-Hans", false},
        {"Hello", "Hello", "zh-Hans", false},
        {"Hello, world.", "Hello world", "de", false}, // only punctuation differs
        {"Good morning", "早上好", "zh-Hans", false},  // English for a Chinese target
        {"早上好", "Good morning", "zh-Hans", true},
        {"おはよう", "Good morning", "ja", true},
        {"おはよう", "Good morning", "fr", false}, // Japanese for a Latin target
        {"Bonjour", "Good morning", "fr", true},
        {"Größe für Bär", "早上好", "en", false}, // 7 of 11 letters ASCII
        {"Доброе утро", "Good morning", "ru", true},
        {"Good morning", "Доброе утро", "ru", true}, // Cyrillic target: any script
    };
    // The target is passed as a language code, and the same output can pass for one code and fail
    // for another, as the two Japanese rows show.
    for (const Row& row : rows) {
        EXPECT_EQ(Checks::isUsableTranslation(QString::fromUtf8(row.output),
                                              QString::fromUtf8(row.source),
                                              QString::fromLatin1(row.target)),
                  row.expected)
            << row.output << " / " << row.target;
    }
}

} // namespace
} // namespace corvela
