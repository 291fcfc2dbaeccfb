/*
 * Checks that decoding never fails on bad bytes but puts in U+FFFD and reports the repair.
 */
#include "languages/Utf8Decoding.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(Utf8Decoding, InvalidAndCutOffSequencesBecomeReplacementCharacters) {
    const auto bad = Utf8Decoding::decodeUTF8Data(QByteArray("abc\xFF", 4));
    EXPECT_EQ(bad.text, QStringLiteral("abc") + QChar(0xFFFD));
    EXPECT_TRUE(bad.repaired);

    // Both leftover bytes together become one replacement character, not one each.
    const QByteArray cut("\xE4\xB8", 2); // the first two bytes of 中
    EXPECT_EQ(Utf8Decoding::decodeUTF8Data(cut).text, QString(QChar(0xFFFD)));

    // This input already holds a real U+FFFD, so the repaired flag cannot be found by searching
    // the text for it. The leading U+FEFF has to survive as well.
    const QByteArray valid = QStringLiteral("\uFEFF会议 ok \uFFFD").toUtf8();
    const auto good = Utf8Decoding::decodeUTF8Data(valid);
    EXPECT_EQ(good.text, QStringLiteral("\uFEFF会议 ok \uFFFD"));
    EXPECT_FALSE(good.repaired);
    EXPECT_EQ(Utf8Decoding::decodeUTF8Bytes(valid.constData(), valid.constData() + valid.size()),
              good.text);
}

} // namespace
} // namespace corvela
