/*
 * Checks the sheet's text and state rules as static functions of their arguments, with no engine,
 * window or server. The language is the one piece of shared state: it is set to English before any
 * text is compared.
 */
#include "settings/screens/AiSetupView.h"

#include "languages/L10n.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Step = AiSetupSheet::Step;

TEST(AiSetupViewTest, TheSheetsRules) {
    L10n::setLang(QStringLiteral("en"));
    // Only spaces and tabs count as blank. A newline alone does not, and a key with spaces around
    // it is still a key.
    const struct {
        const char* key;
        bool blank;
    } keys[] = {{"", true}, {" \t ", true}, {"\n", false}, {" sk-1 ", false}};
    for (const auto& c : keys) {
        EXPECT_EQ(AiSetupView::keyIsBlank(QString::fromLatin1(c.key)), c.blank) << c.key;
    }

    EXPECT_EQ(AiSetupView::keyTitleOf(AiProvider::find(QStringLiteral("openai"))),
              "API Key (" + L10n::text(AiProvider::find(QStringLiteral("openai")).keyHint) + ")");
    // A changed copy stands in for a provider without a default model, which must fall back to the
    // generic word.
    AiProvider bare = AiProvider::find(QStringLiteral("local"));
    bare.defaultModel.clear();
    EXPECT_EQ(AiSetupView::modelPlaceholderOf(bare), "model");
    EXPECT_EQ(AiSetupView::modelPlaceholderOf(AiProvider::find(QStringLiteral("openai"))),
              AiProvider::find(QStringLiteral("openai")).defaultModel);

    // An error hides the "verified" status but leaves the action text alone, which never receives
    // the error. Pinging shows no status even when verified, and Done decides both texts whatever
    // came before.
    const struct {
        Step step;
        bool error;
        bool verified;
        const char* status;
        const char* action;
    } states[] = {
        {Step::Idle, false, false, "", "Test & save"},
        {Step::Idle, false, true, "verified", "Use this service"},
        {Step::Idle, true, true, "", "Use this service"},
        {Step::Pinging, false, true, "", "Use this service"},
        {Step::Saving, false, false, "", "Test & save"},
        {Step::Done, false, true, "connected", "Done"},
    };
    for (const auto& c : states) {
        EXPECT_EQ(AiSetupView::statusKindOf(c.step, c.error, c.verified), c.status)
            << static_cast<int>(c.step);
        EXPECT_EQ(AiSetupView::actionTextOf(c.step, c.verified), c.action)
            << static_cast<int>(c.step);
    }
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(AiSetupView::actionTextOf(Step::Idle, false), QString::fromUtf8("测试并保存"));
    // The language is global to the process, so it is put back for tests that run later.
    L10n::setLang(QStringLiteral("en"));
}

} // namespace
} // namespace corvela
