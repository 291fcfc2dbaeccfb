/*
 * Checks how the default language is chosen at first launch and how the default settings build on
 * it. A new installation takes the first supported entry of the system's preferred languages, an
 * earlier one keeps its translation language. The choice is stored once and not made again, while
 * the other defaults are only registered and give way to stored values.
 */
#include "settings/DefaultLanguage.h"
#include "settings/DefaultSettings.h"

#include "TestHome.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

struct Fixture {
    Settings settings{test::freshFolder("language") + QStringLiteral("/Pelnor.json")};
};

// The first entry that can be matched wins, so Italian is skipped for Japanese, and so is an empty
// entry. A script tag outweighs the language and region: yue-Hans-CN gives zh, while yue-HK gives
// zh-HK. Without a script the region decides, as in zh-TW. If nothing matches, the result is en.
TEST(DefaultLanguage, ANewInstallationFollowsThePreferredLanguages) {
    const struct {
        QStringList preferred;
        const char* code;
    } cases[] = {
        {{"it-IT", "ja-JP", "en-US"}, "ja"},
        {{"zh-Hant-TW"}, "zh-Hant"},
        {{"zh-TW"}, "zh-Hant"},
        {{"zh-Hans-CN"}, "zh"},
        {{"zh_CN"}, "zh"},
        {{"yue-HK"}, "zh-HK"},
        {{"zh-HK"}, "zh-HK"},
        {{"yue-Hans-CN"}, "zh"},
        {{"it", "nl"}, "en"},
        {{}, "en"},
        {{"", "de-AT"}, "de"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultLanguage::preferredCode(c.preferred), c.code)
            << c.preferred.join(",").toStdString();
    }
}

// Stored values such as engine or apiProvider mark an earlier installation, and then the preferred
// languages are ignored. If its translation language is missing or not a string, like the 3 here,
// the result is zh. A user name alone does not count, so fr-FR decides.
TEST(DefaultLanguage, AnEarlierInstallationKeepsItsTranslationLanguage) {
    EXPECT_EQ(DefaultLanguage::initialCode({{"engine", "qwen"}, {"targetLanguage", "ja"}}, {"de"}),
              "ja");
    EXPECT_EQ(DefaultLanguage::initialCode({{"engine", "qwen"}}, {"de"}), "zh");
    EXPECT_EQ(DefaultLanguage::initialCode({{"apiProvider", "kimi"}, {"targetLanguage", 3}}, {}),
              "zh");
    EXPECT_EQ(DefaultLanguage::initialCode({{"userName", "Wei"}}, {"fr-FR"}), "fr");
}

TEST(DefaultLanguage, LookupIsExactAndFallsBackToEnglish) {
    Fixture f;
    EXPECT_EQ(DefaultLanguage::choices().size(), 10);
    EXPECT_EQ(DefaultLanguage::choice("zh").target, "zh-Hans");
    // Codes are matched with their letter case, so "ZH" is unknown and falls back to English.
    EXPECT_EQ(DefaultLanguage::choice("ZH").code, "en");
    EXPECT_TRUE(DefaultLanguage::choice("zh-HK").modelName.contains("Cantonese"));
    f.settings.setValue("defaultLanguage", QStringLiteral("pt"));
    EXPECT_EQ(DefaultLanguage::currentCode(f.settings), "en");
    // An unknown stored code only reads as English; it is not overwritten.
    EXPECT_EQ(f.settings.string("defaultLanguage"), "pt");
}

// The log counts the two settings stored before the default language is added. The second call
// finds a stored language, so it must neither replace the later choice of fr nor log again.
TEST(DefaultLanguage, SettlingWritesAndLogsOnlyOnce) {
    Fixture f;
    f.settings.setValue("lastProject", QStringLiteral("Alpha"));
    f.settings.setValue("targetLanguage", QStringLiteral("ko"));
    DefaultLanguage::settle(f.settings, {"en-US"});
    EXPECT_EQ(f.settings.string("defaultLanguage"), "ko");
    EXPECT_TRUE(test::loggedText().contains(
        "I [languages] default language settled: ko (2 stored settings)\n"));

    f.settings.setValue("defaultLanguage", QStringLiteral("fr"));
    DefaultLanguage::settle(f.settings, {"en-US"});
    EXPECT_EQ(f.settings.string("defaultLanguage"), "fr");
    EXPECT_EQ(test::loggedText().count("default language settled"), 1);
}

// The language has to be settled before the defaults are registered, because the translation
// target is derived from it: zh becomes zh-Hans. Only the language itself is stored.
TEST(DefaultSettings, TheTranslationTargetFollowsTheLanguageSettledAtFirstLaunch) {
    Fixture f;
    registerDefaultSettings(f.settings, {"zh-Hans-CN", "en-US"});
    EXPECT_EQ(f.settings.string("defaultLanguage"), "zh");
    EXPECT_EQ(f.settings.string("targetLanguage"), "zh-Hans");
    EXPECT_EQ(f.settings.storedValues().keys(), QStringList{"defaultLanguage"});
}

TEST(DefaultSettings, ThirtyThreeDefaultsOfTheirTypesAndUserValuesWin) {
    Fixture f;
    const auto table = defaultSettings("en");
    // Adding or removing a default changes this count, and doing so at either end also changes the
    // names checked below.
    ASSERT_EQ(table.size(), 33);
    EXPECT_EQ(table.front().first, "engine");
    EXPECT_EQ(table.back().first, "dockMode");
    registerDefaultSettings(f.settings, {"en-US"});
    EXPECT_EQ(f.settings.string("engine"), "apple");
    EXPECT_TRUE(f.settings.boolean("recordLocation"));
    // The fallback passed here is true, so false can only come from the registered default.
    EXPECT_FALSE(f.settings.boolean("lowPower", true));
    EXPECT_EQ(f.settings.text("language"), QString());
    EXPECT_EQ(f.settings.string("apiBaseUrl"), "https://api.openai.com/v1");
    EXPECT_DOUBLE_EQ(f.settings.number("captionFontSize"), 22.0);
    EXPECT_DOUBLE_EQ(f.settings.number("dockOpacity"), 0.85);
    EXPECT_EQ(f.settings.string("embeddingModel"), "text-embedding-3-small");
    EXPECT_EQ(f.settings.string("targetLanguage"), "en");

    f.settings.setValue("audioSource", QStringLiteral("system"));
    EXPECT_EQ(f.settings.string("audioSource"), "system");
    // Removing the stored value brings the registered default back.
    f.settings.remove("audioSource");
    EXPECT_EQ(f.settings.string("audioSource"), "mic");
}

} // namespace
} // namespace corvela
