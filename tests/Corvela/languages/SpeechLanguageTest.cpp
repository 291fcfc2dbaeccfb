/*
 * Checks how a locale or language code is matched to the speech languages on offer. Both functions
 * look through the given list in its own order and can fall back on fixed codes, but they differ
 * when nothing fits: the default language always yields a code in these cases, while the
 * recognizer lookup may yield none.
 */
#include "languages/SpeechLanguage.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

// Fills in just the code of each entry and keeps the given order, which matters because the first
// match wins in several rows.
QList<LanguageCatalog::Entry> list(std::initializer_list<const char*> codes) {
    QList<LanguageCatalog::Entry> entries;
    for (const char* code : codes) {
        entries.append({QString::fromLatin1(code)});
    }
    return entries;
}

TEST(SpeechLanguage, DefaultLanguageTakesTheLocalesFirstEntryElseAFixedCode) {
    struct Row {
        const char* locale;
        QList<LanguageCatalog::Entry> entries;
        const char* expected;
    };
    // The result need not be in the list: es-MX finds no Spanish entry and still gives es-ES. For
    // fr-CA the earlier fr-FR wins over the exact match after it.
    const Row rows[] = {
        {"", {}, "en-US"},                                     // no language, empty list
        {"de-DE", {}, "en-US"},                                // outside the fixed table
        {"ja-JP", {}, "ja-JP"},                                // the fixed table
        {"fr-CA", list({"en-US", "fr-FR", "fr-CA"}), "fr-FR"}, // first of the language
        {"zh-TW", list({"en-US", "zh-CN"}), "zh-CN"},
        {"es-MX", list({"en-US"}), "es-ES"},
        {"", list({"en-GB", "en-US"}), "en-GB"}, // no language reads as English
    };
    for (const Row& row : rows) {
        EXPECT_EQ(
            SpeechLanguage::defaultSpeechLanguage(QString::fromLatin1(row.locale), row.entries),
            QString::fromLatin1(row.expected))
            << row.locale;
    }
}

TEST(SpeechLanguage, EntryForACodeFollowsTheChineseRulesThenTheLanguage) {
    struct Row {
        const char* code;
        QList<LanguageCatalog::Entry> entries;
        std::optional<QString> expected;
    };
    // For most codes an empty list gives the fixed code, but a list without a match gives nothing,
    // as de and pt-BR show. Traditional Chinese prefers zh-TW over zh-HK in either order, and
    // zh-HK and yue stand in for each other but never fall back to zh-CN.
    const Row rows[] = {
        {"zh-Hant", list({"zh-CN"}), std::nullopt},
        {"zh-Hant", list({"zh-HK", "zh-TW"}), "zh-TW"},
        {"zh-Hant", list({"zh-TW", "zh-HK"}), "zh-TW"},
        {"zh-Hant", list({"zh-HK"}), "zh-HK"},
        {"zh-Hant", {}, std::nullopt}, // no fixed code for it
        {"zh-HK", list({"zh-CN", "yue-CN"}), "yue-CN"},
        {"yue", list({"zh-HK"}), "zh-HK"},
        {"zh-HK", list({"zh-CN"}), std::nullopt},
        {"zh", list({"zh-TW"}), "zh-TW"}, // first entry of language zh
        {"zh-Hans", list({"zh-TW", "zh-CN"}), "zh-CN"},
        {"de", {}, "de-DE"},
        {"ru-RU", {}, "ru-RU"},
        {"pt-BR", list({"en-US"}), std::nullopt},
        {"en-GB", list({"fr-FR", "en-AU", "en-US"}), "en-AU"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SpeechLanguage::recognizerLanguage(QString::fromLatin1(row.code), row.entries),
                  row.expected)
            << row.code;
    }
}

} // namespace
} // namespace corvela
