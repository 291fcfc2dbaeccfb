/*
 * Checks the readiness pad's summary and its visible rows by calling ReadinessPad::summaryOf and
 * shownItems directly on lists built by hand, with no engine or screen. Each case pairs a list and
 * a can-start flag with the expected mark, text and rows of the closed pad, while the open pad
 * must return the list unchanged. The interface language is shared state in L10n, so the test sets
 * English first and puts it back after the Chinese checks.
 */
#include "start/screens/ReadinessPad.h"

#include "languages/L10n.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Item = Readiness::Item;
using State = Readiness::State;

// An item is optional unless the case passes stopsStart. The text is the same throughout, so the
// expected results depend on id, state and stopsStart alone.
Item item(const char* id, State state, bool stopsStart = false) {
    return {.id = QString::fromLatin1(id),
            .state = state,
            .text = Wording::of("x / x"),
            .stopsStart = stopsStart};
}

QStringList idsOf(const std::vector<Item>& items) {
    QStringList ids;
    for (const Item& each : items) {
        ids.append(each.id);
    }
    return ids;
}

TEST(ReadinessPadTest, TheSummaryAndTheRowsShownOpenAndClosed) {
    L10n::setLang(QStringLiteral("en"));
    // Three items are not ok, but the summary says 2: speaker is missing without stopping the
    // start, so it neither counts nor shows while closed.
    const std::vector<Item> blocked = {item("mic", State::blocked, true), item("speech", State::ok),
                                       item("local", State::missing, true),
                                       item("speaker", State::missing)};
    // A working item counts as optional just like a missing one, so precise and speaker make "2
    // optional".
    const std::vector<Item> optional = {item("mic", State::ok, true),
                                        item("precise", State::missing),
                                        item("speaker", State::working)};
    const std::vector<Item> allOk = {item("mic", State::ok, true), item("speech", State::ok)};
    // Stopped by nothing the list shows still reads one thing to take care of.
    const std::vector<Item> notListed = {item("speech", State::ok)};
    const struct {
        const char* name;
        std::vector<Item> items;
        bool canStart;
        const char* mark;
        const char* summary;
        QStringList closed;
    } cases[] = {
        {"before the first check", {}, true, "", "Checking…", {}},
        {"blocked",
         blocked,
         false,
         "attention",
         "2 things to take care of before starting",
         {"mic", "local"}},
        {"never below one",
         notListed,
         false,
         "attention",
         "1 thing to take care of before starting",
         {}},
        {"all set", allOk, true, "ready", "All set", {}},
        {"only optional ones", optional, true, "ready", "Ready to start; 2 optional", {}},
    };
    for (const auto& c : cases) {
        const auto summary = ReadinessPad::summaryOf(c.items, c.canStart);
        EXPECT_EQ(summary.mark, c.mark) << c.name;
        EXPECT_EQ(summary.text, QString::fromUtf8(c.summary)) << c.name;
        EXPECT_EQ(idsOf(ReadinessPad::shownItems(c.items, false, c.canStart)), c.closed) << c.name;
        EXPECT_EQ(ReadinessPad::shownItems(c.items, true, c.canStart), c.items)
            << c.name << ": open, every item";
    }
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(ReadinessPad::summaryOf(blocked, false).text,
              QString::fromUtf8("开始前还有 2 项要处理"));
    EXPECT_EQ(ReadinessPad::summaryOf(allOk, true).text, QString::fromUtf8("一切就绪"));
    L10n::setLang(QStringLiteral("en"));
}

} // namespace
} // namespace corvela
