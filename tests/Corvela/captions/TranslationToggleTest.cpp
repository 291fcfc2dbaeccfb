/*
 * Checks when the translation toggle is blocked, which help text it then shows, and when two
 * language codes count as the same language. Inputs are plain values passed to the
 * TranslationToggle functions, but the help text also depends on the language set through L10n,
 * which the first test changes as it goes. When several conditions hold, their order decides which
 * reason is given.
 */
#include "captions/screens/TranslationToggle.h"

#include "languages/L10n.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Inputs = TranslationToggle::Inputs;

TEST(TranslationToggle, BlockedAndWhyInTheirOrder) {
    // The expected texts are English, so the language is fixed before help is called.
    L10n::setLang(QStringLiteral("en"));
    const Inputs usable{.onDeviceUsable = true};
    struct Case {
        const char* name;
        Inputs in;
        bool blocked;
        const char* help;
    };
    // Only the chosen backend counts: with the model backend and no key, the toggle is blocked
    // even though on-device translation is usable. Demo mode lifts the block that paused
    // recognition would otherwise cause.
    const Case cases[] = {
        {"on-device and usable", usable, false, "Translate captions"},
        {"recognition paused", Inputs{.asrEnabled = false, .onDeviceUsable = true}, true,
         "translation unavailable: recognition paused"},
        {"paused in demo mode", Inputs{.demo = true, .asrEnabled = false}, false,
         "Translate captions"},
        {"on-device not usable",
         Inputs{.onDeviceUsable = false, .onDeviceUnusableReason = "no language pair"}, true,
         "translation unavailable: no language pair"},
        {"the model without a model",
         Inputs{.modelBackend = true,
                .aiAvailable = false,
                .aiUnavailableReason = "no API key",
                .onDeviceUsable = true},
         true, "translation unavailable: no API key"},
        {"the model available", Inputs{.modelBackend = true, .aiAvailable = true}, false,
         "Translate captions"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslationToggle::blocked(c.in), c.blocked) << c.name;
        EXPECT_EQ(TranslationToggle::help(c.in, false), c.help) << c.name;
    }
    EXPECT_EQ(TranslationToggle::help(usable, true), "same language, nothing to translate");
    EXPECT_EQ(TranslationToggle::help(Inputs{.asrEnabled = false}, true),
              "translation unavailable: recognition paused")
        << "blocked comes before the same language";
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(TranslationToggle::help(Inputs{.asrEnabled = false}, false), "翻译不可用: 识别已暂停")
        << "the Chinese side";
    // The language outlasts this test, so it is put back to English for those that run after it.
    L10n::setLang(QStringLiteral("en"));
}

TEST(TranslationToggle, TheSameLanguageIsTheRecognitionLanguagesFirstPiece) {
    struct Case {
        const char* recognition;
        const char* target;
        bool same;
    };
    // Both codes are cut down before comparing: "zh-CN" and "zh-Hans" both give "zh". An empty
    // piece is skipped, so "-en" gives "en", while an empty recognition code has no piece and
    // matches nothing.
    for (const Case& c : {Case{"zh-CN", "zh-Hans", true}, Case{"en-US", "zh-Hans", false},
                          Case{"", "zh-Hans", false}, Case{"en", "en", true},
                          Case{"-en", "en-GB", true}, Case{"de-DE", "en", false}}) {
        EXPECT_EQ(TranslationToggle::sameLanguage(c.recognition, c.target), c.same)
            << c.recognition << " / " << c.target;
    }
}

} // namespace
} // namespace corvela
