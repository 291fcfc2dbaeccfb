#include "languages/LanguageCatalog.h"

#include <QImage>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Every region the language menus give a flag has its image among the program's resources,
// and the image draws.
TEST(FlagImagesTest, EveryRegionWithAFlagHasAnImageThatLoads) {
    ASSERT_EQ(LanguageCatalog::flagCodes().size(), 72);
    for (const QString& code : LanguageCatalog::flagCodes()) {
        SCOPED_TRACE(code.toStdString());
        const QImage image(QStringLiteral(":/flags/flag-%1.png").arg(code));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(96, 96));
        // Drawn, not left transparent.
        EXPECT_GT(qAlpha(image.pixel(48, 48)), 0);
    }
}

} // namespace
} // namespace corvela
