/*
 * Checks, code by code, whether a language gets the large flag in the region the catalog is set
 * to.
 */
#include "start/screens/LanguagePills.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(LanguagePillsTest, TheLargeFlagShowsForAutomaticDetectionAndForALanguageWithAFlag) {
    const struct {
        const char* code;
        const char* region;
        bool large;
    } cases[] = {{"", "US", true},        {"zh-Hans", "US", true},  {"en-GB", "US", true},
                 {"zh-Hant", "US", true}, {"zh-Hant", "CN", false}, {"sw", "US", false}};
    for (const auto& c : cases) {
        LanguageCatalog::setCurrentRegion(QString::fromLatin1(c.region));
        EXPECT_EQ(LanguagePills::largeFlag(QString::fromLatin1(c.code)), c.large)
            << c.code << " in " << c.region;
    }
    // The region is shared by the whole process, so it is put back for the tests that run after
    // this one.
    LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
}

} // namespace
} // namespace corvela
