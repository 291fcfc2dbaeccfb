/*
 * Checks which link targets are accepted, as time links or as external web and mail addresses, and
 * which are refused, and that timeLinkSeconds reads the number out of a time link.
 */
#include "markdown/screens/MarkdownLink.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Kind = MarkdownLink::Kind;

TEST(MarkdownLinkTest, ClassifiesTargets) {
    // The scheme's case does not matter, but a bare scheme, a negative or non-numeric time, a
    // blank or a control character leads to refusal. An \x escape swallows all hex digits after
    // it, so the letter that follows must not be one.
    const std::pair<const char*, Kind> cases[] = {
        {"pelnor://t/1700000000", Kind::TimeLink},
        {"pelnor://t/1700000000.5", Kind::TimeLink},
        {"PELNOR://t/12", Kind::TimeLink},
        {"pelnor://t/", Kind::Refused},
        {"pelnor://t/-5", Kind::Refused},
        {"pelnor://t/nan", Kind::Refused},
        {"pelnor://x/12", Kind::Refused},
        {"https://example.org/a?b=c", Kind::External},
        {"http://example.org", Kind::External},
        {"mailto:ann@example.org", Kind::External},
        {"mailto:", Kind::Refused},
        {"https://", Kind::Refused},
        {"file:///etc/passwd", Kind::Refused},
        {"javascript:alert(1)", Kind::Refused},
        {"data:text/html,x", Kind::Refused},
        {"/home/ann/notes.md", Kind::Refused},
        {"notes.md", Kind::Refused},
        {"https://exa\x01mple.org", Kind::Refused},
        {"https://example.org/\x7f", Kind::Refused},
        {"https://example.org/a b", Kind::Refused},
        {"pelnor://t/12\n", Kind::Refused},
        {"", Kind::Refused},
    };
    for (const auto& [target, kind] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(MarkdownLink::classify(QString::fromUtf8(target)), kind);
    }
    EXPECT_DOUBLE_EQ(*MarkdownLink::timeLinkSeconds(QStringLiteral("pelnor://t/1700000000.5")),
                     1700000000.5);
    // A target that is no time link gives an empty optional, which must not be dereferenced.
    EXPECT_FALSE(MarkdownLink::timeLinkSeconds(QStringLiteral("https://example.org")));
}

} // namespace
} // namespace corvela
