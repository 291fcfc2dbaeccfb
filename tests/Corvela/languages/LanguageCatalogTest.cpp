/*
 * Pins how language codes are reduced to menu entries, classified, named, matched and given flags,
 * and how a load replaces the default lists. The helpers are static and read two settings shared
 * by the whole process, the current region and the L10n language, so a result depends on what a
 * test set before the call. The fixture starts each test in region US and puts the language back
 * afterwards. Only the load test creates a catalog object, because the lists and the published
 * signal belong to an instance.
 */
#include "languages/LanguageCatalog.h"

#include "LogLetter.h"
#include "QtPrinters.h"
#include "languages/L10n.h"
#include "platform/locales/FakeLanguageSources.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Entry = LanguageCatalog::Entry;

// Keeps the order and any duplicates, so comparing the result checks sorting and merging as well
// as content.
QStringList codes(const QList<Entry>& entries) {
    QStringList out;
    for (const auto& entry : entries) {
        out << entry.code;
    }
    return out;
}

// Takes the codes exactly as given, without sorting or merging, so that a test controls the input
// order.
QList<Entry> entriesOf(const QStringList& list) {
    QList<Entry> out;
    for (const auto& code : list) {
        out << Entry{code};
    }
    return out;
}

class LanguageCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        savedLang_ = L10n::lang();
    }
    void TearDown() override { L10n::setLang(savedLang_); }
    QString savedLang_;
};

// Entries compete when language and script agree: en-GB and en-US are both en-Latn, and region US
// lets en-US win. zh-HK and yue-CN both survive, as they differ in script.
TEST_F(LanguageCatalogTest, EntriesKeepOnePerLanguageAndScriptInMenuOrder) {
    EXPECT_EQ(
        codes(LanguageCatalog::entries({"zh-CN", "zh-HK", "zh-TW", "yue-CN", "en-GB", "en-US"})),
        (QStringList{"zh-CN", "zh-TW", "zh-HK", "yue-CN", "en-US"}));
    // No en-CA is on offer, so the preferred en-US wins over en-AU and en-GB. The Chinese entries
    // move to the front although they come last in the input.
    LanguageCatalog::setCurrentRegion(QStringLiteral("CA"));
    EXPECT_EQ(
        codes(LanguageCatalog::entries({"en-AU", "en-GB", "en-US", "zh-CN", "zh-TW", "zh-HK"})),
        (QStringList{"zh-CN", "zh-TW", "zh-HK", "en-US"}));
    // An exact match with the user's region beats the preferred en-US.
    LanguageCatalog::setCurrentRegion(QStringLiteral("GB"));
    EXPECT_EQ(codes(LanguageCatalog::entries({"en-AU", "en-GB", "en-US"})), (QStringList{"en-GB"}));
    // No user or preferred region: the code without a region, then the language's own region.
    LanguageCatalog::setCurrentRegion(std::nullopt);
    // "it" beats it-CH because it has no region, nl-NL beats nl-BE as the language's own region,
    // and sv-FI stays for lack of a rival. Dutch ahead of Italian shows that the input order is
    // not kept.
    EXPECT_EQ(codes(LanguageCatalog::entries({"it-CH", "it", "nl-BE", "nl-NL", "sv-FI"})),
              (QStringList{"nl-NL", "it", "sv-FI"}));
    EXPECT_TRUE(LanguageCatalog::entries({}).isEmpty());
}

TEST_F(LanguageCatalogTest, ClassifiesCodes) {
    // One row checks six functions on the same code, so a change in how codes are parsed shows in
    // all of them. zh-HK and zh-MO count as Cantonese and not as Mandarin, despite their "zh" tag.
    struct Case {
        const char* code;
        // Language and script joined by a dash. An unknown script leaves the part after the dash
        // empty, as in "xx-", and the empty code gives just "-".
        const char* key;
        // Lower ranks come first in menus; 99 is shared by the languages without a fixed place, so
        // it cannot order them among themselves.
        int rank;
        bool cantonese;
        bool mandarin;
        const char* shortLabel;
        // A code with no known name is its own name, and the empty code has an empty one, unlike
        // its short label "AUTO".
        const char* englishName;
    } cases[] = {
        {"zh-HK", "yue-Hant", 2, true, false, "YUE", "Cantonese (Hong Kong)"},
        {"zh-MO", "yue-Hant", 2, true, false, "YUE", "Cantonese (Hong Kong)"},
        {"yue", "yue-Hant", 2, true, false, "YUE", "Cantonese (Hong Kong)"},
        {"yue-Hans", "yue-Hans", 2, true, false, "YUE", "Cantonese (Simplified)"},
        {"zh-TW", "zh-Hant", 1, false, true, "ZH-T", "Traditional Chinese"},
        {"zh", "zh-Hans", 0, false, true, "ZH", "Simplified Chinese"},
        {"en-US", "en-Latn", 3, false, false, "EN", "English"},
        {"ja", "ja-Jpan", 4, false, false, "JA", "Japanese"},
        {"ko-KR", "ko-Kore", 5, false, false, "KO", "Korean"},
        {"fr", "fr-Latn", 99, false, false, "FR", "French"},
        {"!!", "!!-", 99, false, false, "!!", "!!"},
        {"xx-YY", "xx-", 99, false, false, "XX", "xx-YY"},
        {"", "-", 99, false, false, "AUTO", ""},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(LanguageCatalog::languageScriptCode(code), QString::fromUtf8(c.key)) << c.code;
        EXPECT_EQ(LanguageCatalog::sortRank(code), c.rank) << c.code;
        EXPECT_EQ(LanguageCatalog::isCantonese(code), c.cantonese) << c.code;
        EXPECT_EQ(LanguageCatalog::isMandarin(code), c.mandarin) << c.code;
        EXPECT_EQ(LanguageCatalog::shortLabel(code), QString::fromUtf8(c.shortLabel)) << c.code;
        EXPECT_EQ(LanguageCatalog::englishName(code), QString::fromUtf8(c.englishName)) << c.code;
    }
    EXPECT_EQ(LanguageCatalog::script(QStringLiteral("zh-HK")), QStringLiteral("Hant"));
    // Here a missing script is nullopt, while languageScriptCode turns the same code into "!!-".
    EXPECT_EQ(LanguageCatalog::script(QStringLiteral("!!")), std::nullopt);
    // Latn and US are what "en" implies anyway, so both can be dropped without loss.
    EXPECT_EQ(LanguageCatalog::minimalIdentifier(QStringLiteral("en-Latn-US")),
              QStringLiteral("en"));
}

TEST_F(LanguageCatalogTest, MatchesIncludesAndSplitsMenus) {
    const auto us = entriesOf({"en-US", "fr"});
    // en-GB is not in the list, but shares en-Latn with en-US, so the listed code is returned in
    // its place.
    EXPECT_EQ(LanguageCatalog::matchSupported(QStringLiteral("en-GB"), us),
              QStringLiteral("en-US"));
    EXPECT_EQ(LanguageCatalog::matchSupported(QStringLiteral("fr"), us), QStringLiteral("fr"));
    // Without a match the code comes back as it was, so a result is no proof that the list
    // supports it.
    EXPECT_EQ(LanguageCatalog::matchSupported(QStringLiteral("xx"), us), QStringLiteral("xx"));
    EXPECT_EQ(codes(LanguageCatalog::includingCode(QStringLiteral("xx"), us)),
              (QStringList{"en-US", "fr", "xx"}));
    // Nothing is appended, because en-US already stands for en-GB; "xx" above had no such match
    // and went to the end.
    EXPECT_EQ(codes(LanguageCatalog::includingCode(QStringLiteral("en-GB"), us)),
              (QStringList{"en-US", "fr"}));

    // None of "mk", "fil", "fa", "ca", "eu", "hy", "ka" and "sw" is common.
    const auto many = entriesOf({"", "en", "mk", "fil", "fa", "ca", "eu", "hy", "ka", "sw-CA"});
    // The uncommon codes kept in the main list are "fa" from the second argument, "eu" from the
    // third and sw-CA through region CA. "ca" still goes to the second list, since there it is a
    // language and not a region. Both lists keep the input order.
    const auto split =
        LanguageCatalog::splitForMenu(many, QStringLiteral("fa"), {"eu"}, QStringLiteral("CA"));
    EXPECT_EQ(codes(split.main), (QStringList{"", "en", "fa", "eu", "sw-CA"}));
    EXPECT_EQ(codes(split.more), (QStringList{"mk", "fil", "ca", "hy", "ka"}));
    // Four or fewer for "more": everything stays in the main list.
    const auto four = entriesOf({"en", "mk", "fil", "fa", "ca"});
    // Only "en" is common, which leaves four for the second list, too few to split.
    EXPECT_EQ(LanguageCatalog::splitForMenu(four, QString(), {}, std::nullopt).main, four);
    const auto six = entriesOf({"en", "mk", "fil", "fa", "ca", "eu"});
    // With "eu" there are five uncommon codes, one over the limit, and all of them move.
    const auto sixSplit = LanguageCatalog::splitForMenu(six, QString(), {}, std::nullopt);
    EXPECT_EQ(codes(sixSplit.main), (QStringList{"en"}));
    EXPECT_EQ(codes(sixSplit.more), (QStringList{"mk", "fil", "fa", "ca", "eu"}));
}

TEST_F(LanguageCatalogTest, NamesForMenusAndModels) {
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("zh-TW")),
              QStringLiteral("中文（繁体）"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("zh-HK")),
              QStringLiteral("粤语（香港繁体）"));
    // The empty code stands for automatic detection and has a name in the interface language.
    EXPECT_EQ(LanguageCatalog::displayName(QString()), QStringLiteral("自动识别"));
    L10n::setLang(QStringLiteral("zh-HK"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("yue-Hans")),
              QStringLiteral("粵語（簡體）"));
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("zh-CN")),
              QStringLiteral("Chinese (Simplified)"));
    // The region is dropped here, whereas mul-CH below keeps its region in the name.
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("fr-CA")), QStringLiteral("French"));
    EXPECT_EQ(LanguageCatalog::displayName(QString()), QStringLiteral("Auto-detect"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("!!")), QStringLiteral("!!"));
    L10n::setLang(QStringLiteral("de"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("yue")),
              QStringLiteral("Kantonesisch (Hongkong)"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("fr")), QStringLiteral("Französisch"));
    L10n::setLang(QStringLiteral("ja"));
    EXPECT_EQ(LanguageCatalog::displayName(QStringLiteral("mul-CH")),
              QStringLiteral("複数言語 (スイス)"));

    // The interface language is still "ja" at this point, so these lines also show that names
    // meant for models stay English.
    EXPECT_EQ(LanguageCatalog::modelLanguageName(QStringLiteral("fr")), QStringLiteral("French"));
    // Only the beginning is compared; the text continues with more detail on the script.
    EXPECT_TRUE(LanguageCatalog::modelLanguageName(QStringLiteral("yue-Hans"))
                    .startsWith(QStringLiteral("Cantonese (written Cantonese in Simplified")));
    EXPECT_TRUE(LanguageCatalog::modelLanguageName(QStringLiteral("zh-HK"))
                    .startsWith(QStringLiteral("Hong Kong Cantonese (written Cantonese")));

    EXPECT_EQ(LanguageCatalog::preciseLanguageName(QStringLiteral("fil-PH")),
              QStringLiteral("Filipino"));
    EXPECT_EQ(LanguageCatalog::preciseLanguageName(QStringLiteral("uk")), std::nullopt);
    EXPECT_EQ(LanguageCatalog::preciseLanguageName(QString()), std::nullopt);
    // zh-CN gives "Chinese", the empty code and "uk" have no name and are skipped, and en-GB gives
    // "English". The first argument "en" names the same language, yet "English" appears once and
    // after "Chinese".
    EXPECT_EQ(LanguageCatalog::preciseExpectedLanguages(QStringLiteral("en"),
                                                        {"zh-CN", "", "uk", "en-GB"}),
              (QStringList{"Chinese", "English"}));
}

TEST_F(LanguageCatalogTest, FlagRegions) {
    // The flag mostly follows the language and not the code's own region: en-GB gives US and pt-PT
    // gives BR. it-CH is the row where the region decides against the language's home country.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"zh-Hans", "CN"}, {"zh", "CN"},       {"zh-Hant", "TW"},    {"zh-HK", "HK"},
        {"zh-MO", "HK"},   {"yue", "HK"},      {"yue-Hans", "CN"},   {"en-GB", "US"},
        {"pt-PT", "BR"},   {"nb", "NO"},       {"no", "NO"},         {"ja", "JP"},
        {"it-CH", "CH"},   {"", std::nullopt}, {"!!", std::nullopt}, {"xx", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(LanguageCatalog::flagRegion(QString::fromUtf8(code)), expected) << code;
    }
    LanguageCatalog::setCurrentRegion(QStringLiteral("CN"));
    // The same code gave TW under region US; with region CN it has no flag, so callers must handle
    // nullopt for a known language too.
    EXPECT_EQ(LanguageCatalog::flagRegion(QStringLiteral("zh-Hant")), std::nullopt);
    EXPECT_EQ(LanguageCatalog::flagCodes().size(), 72);
    // These codes are lower case while flagRegion returns upper case, so comparing the two needs a
    // case conversion.
    EXPECT_TRUE(LanguageCatalog::flagCodes().contains(QStringLiteral("hk")));
}

TEST_F(LanguageCatalogTest, TellsWrittenCantonese) {
    EXPECT_TRUE(LanguageCatalog::looksCantonese(QStringLiteral("佢今日唔嚟")));
    // Each of these characters also occurs in Mandarin text; it is the word 点解 that marks the
    // sentence as Cantonese.
    EXPECT_TRUE(LanguageCatalog::looksCantonese(QStringLiteral("点解会这样")));
    EXPECT_FALSE(LanguageCatalog::looksCantonese(QStringLiteral("他今天不来开会")));
    // A character with a mark on it is another user-perceived character.
    EXPECT_FALSE(LanguageCatalog::looksCantonese(QStringLiteral("佢\u0301")));
}

// Follows one catalog from its defaults through two loads. The order matters, because the defaults
// can only be seen whole before the first load.
TEST_F(LanguageCatalogTest, LoadPublishesTheListsAndTheDefaultsStandIn) {
    LanguageCatalog catalog;
    EXPECT_EQ(codes(catalog.recognizerLanguages(RecognizerEngine::whisper)),
              (QStringList{"zh-CN", "en-US", "ja-JP"}));
    EXPECT_EQ(
        codes(catalog.translationTargets(TranslationBackend::onDevice, QStringLiteral("openai"))),
        (QStringList{"zh-Hans", "en", "ja"}));
    // The classic recognizer's list opens with the empty code, the one shown as automatic
    // detection.
    EXPECT_EQ(catalog.recognizerLanguages(RecognizerEngine::classic).front(), Entry{});
    EXPECT_EQ(catalog.recognizerLanguages(RecognizerEngine::precise).size(), 31);
    EXPECT_EQ(
        catalog.translationTargets(TranslationBackend::languageModel, QStringLiteral("openai"))
            .size(),
        29);

    FakeLanguageSources sources;
    // The sources write codes in their own ways and the catalog evens them out: en_US becomes
    // en-US for speech, and en-Latn-US shrinks to "en" for translation.
    sources.classic = {"en_US", "fr_FR"};
    sources.translation = {"en-Latn-US", "es-ES"};
    QStringList lines;
    int published = 0;
    // Connected before the load starts, so that its signal is counted.
    QObject::connect(&catalog, &LanguageCatalog::published, [&] { ++published; });
    // waitFor returns once the coroutine has finished, so the checks below see the final lists.
    QCoro::waitFor(catalog.load(sources, [&](pelnor::LogLevel level, std::string_view message) {
        lines << QChar(pelnor::test::logLetter(level)) + u' ' + QString::fromUtf8(message);
    }));
    EXPECT_TRUE(catalog.loaded());
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(catalog.classicSpeechOnly());
    EXPECT_EQ(codes(catalog.speechLanguages()), (QStringList{"en-US", "fr-FR"}));
    EXPECT_EQ(codes(catalog.translationLanguages()), (QStringList{"en", "es"}));
    // Comparing the whole list also proves that a load logs exactly one line; the leading "I" is
    // the letter of the log level.
    EXPECT_EQ(lines, (QStringList{R"(I [languages] speech=["en-US", "fr-FR"] (classic recognizer) )"
                                  R"(translation=["en", "es"] fm=[])"}));
    // The loaded list replaces the defaults and is not merged with them: "zh-Hans" and "ja" are
    // gone.
    EXPECT_EQ(codes(catalog.translationTargets(TranslationBackend::onDevice, QString())),
              (QStringList{"en", "es"}));
    // The on-device model offers nothing: the defaults stand in.
    EXPECT_EQ(codes(catalog.translationTargets(TranslationBackend::languageModel,
                                               QStringLiteral("apple"))),
              (QStringList{"zh-Hans", "en", "ja"}));

    // Loaded again from the same sources (every controller loads the shared catalog), it
    // publishes the same lists.
    QCoro::waitFor(catalog.load(sources, {}));
    // The signal fires for every load, even when nothing changed, so a listener must cope with
    // repeats.
    EXPECT_EQ(published, 2);
    // Still two entries each: a second load replaces the lists and does not append to them.
    EXPECT_EQ(codes(catalog.speechLanguages()), (QStringList{"en-US", "fr-FR"}));
    EXPECT_EQ(codes(catalog.translationLanguages()), (QStringList{"en", "es"}));
}

} // namespace
} // namespace corvela
