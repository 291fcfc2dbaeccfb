/*
 * Checks the text rules for knowledge base file names and the strings built from them: record or
 * document, the information line, the drag text, the rename offer, the reader's title and folder.
 * The rules are static functions called on literal names, mostly from tables whose failures print
 * the row. The interface language is shared by the whole process, so tests that switch it set
 * English again at their end.
 */
#include "knowledge/KbFileRules.h"

#include "languages/L10n.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Both conditions must hold: the same stamped name is a record at the top level and a document
// under Docs/. The stamp is matched strictly, so the one-digit month in 2024-3-05 already makes
// the name a document.
TEST(KbFileRules, ARecordIsAStampedNameOutsideAnyFolder) {
    const struct {
        const char* name;
        bool document;
    } cases[] = {
        {"2024-03-05 0930 Weekly review.md", false},
        {"Docs/2024-03-05 0930 Weekly review.md", true},
        {"2024-03-05 0930Weekly.md", true}, // no blank after the time
        {"2024-3-05 0930 Weekly.md", true},
        {"notes.md", true},
        {"词表.md", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KbFileRules::isDocument(QString::fromUtf8(c.name)), c.document) << c.name;
    }
}

// The embedded part has three forms: a fraction while some chunks have vectors, a tick when all
// have, and nothing when none has. For 0 of 0 the last two both fit, and the tick wins.
TEST(KbFileRules, TheInformationLineTellsHowManyChunksHaveVectors) {
    L10n::setLang("en");
    const struct {
        std::uint32_t chunks;
        std::uint32_t embedded;
        const char* tail;
    } cases[] = {
        {10, 4, " · 10 chunks · 4/10 embedded"},
        {10, 10, " · 10 chunks · ✓ embedded"},
        {10, 0, " · 10 chunks"},
        {0, 0, " · 0 chunks · ✓ embedded"}, // none of none counts as all
    };
    for (const auto& c : cases) {
        const QString line = KbFileRules::infoLine(2048, c.chunks, c.embedded);
        EXPECT_TRUE(line.endsWith(QString::fromUtf8(c.tail))) << line.toStdString();
        // The size is pinned loosely: 2048 bytes must come out beginning with 2, whatever the unit
        // and decimals.
        EXPECT_TRUE(line.startsWith(u"2")) << line.toStdString();
    }
    L10n::setLang("zh");
    EXPECT_TRUE(KbFileRules::infoLine(10, 3, 1).endsWith(u" · 3 段 · 1/3 已向量化"));
    L10n::setLang("en");
}

// The size is worded in the interface language, whatever the process's locale, and one chunk
// is one chunk.
TEST(KbFileRules, TheInformationLineIsInTheInterfaceLanguage) {
    const struct {
        const char* lang;
        std::uint32_t chunks;
        const char* line;
    } cases[] = {
        {"en", 3, "94 bytes · 3 chunks"},     {"en", 1, "94 bytes · 1 chunk"},
        {"zh", 1, "94 字节 · 1 段"},          {"ja", 1, "94 バイト · 1 チャンク"},
        {"de", 2, "94 Bytes · 2 Abschnitte"},
    };
    for (const auto& c : cases) {
        L10n::setLang(QString::fromLatin1(c.lang));
        EXPECT_EQ(KbFileRules::infoLine(94, c.chunks, 0), QString::fromUtf8(c.line)) << c.lang;
    }
    L10n::setLang("en");
}

TEST(KbFileRules, ADraggedRowsTextReadsBackAtTheFirstUnitSeparator) {
    const QString text = KbFileRules::dragText("Apollo", "Docs/a.md");
    EXPECT_EQ(text, QString("Apollo") + QChar(0x1F) + "Docs/a.md");
    const auto parsed = KbFileRules::parseDragText(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, "Apollo");
    EXPECT_EQ(parsed->second, "Docs/a.md");
    // A second separator belongs to the name: A, 0x1F, b, 0x1F reads back as A and b followed by
    // 0x1F. Text without a separator gives no pair, which tells a foreign drop apart.
    const auto twice = KbFileRules::parseDragText(QString("A") + QChar(0x1F) + "b" + QChar(0x1F));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->second, QString("b") + QChar(0x1F));
    EXPECT_FALSE(KbFileRules::parseDragText("plain text from another program"));
}

TEST(KbFileRules, ARenameOffersTheTitleWithoutStampOrExtension) {
    const struct {
        const char* name;
        const char* offered;
    } cases[] = {
        {"2024-03-05 0930 Weekly review.md", "Weekly review"},
        {"notes.txt", "notes"},
        {"README", "README"},
        {"Docs/guide.md", "Docs/guide"},
        {"2024-03-05 0930 .md", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KbFileRules::renamePrefill(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.offered))
            << c.name;
    }
    // A hit's title loses .md wherever it stands, not just at the end of the text.
    EXPECT_EQ(KbFileRules::hitTitle("a.md notes.md"), "a notes");
}

TEST(KbFileRules, TheReaderTitlesADocumentByItsLastNameAndItsFolders) {
    L10n::setLang("en");
    const struct {
        const char* name;
        const char* title;
        const char* folder;
    } cases[] = {
        {"guide.md", "guide", ""},
        {"Docs/Design/plan.v2.txt", "plan.v2", "Docs/Design"},
        {"Docs/CORVELA.md", "Index (written by the AI)", "Docs"},
        {"CORVELA.md", "Index (written by the AI)", ""},
        {"Docs/corvela.md", "corvela", "Docs"}, // the index name is matched exactly
        {"Docs/.hidden", ".hidden", "Docs"},
        {"README", "README", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KbFileRules::documentTitle(QString::fromUtf8(c.name)), QString::fromUtf8(c.title))
            << c.name;
        EXPECT_EQ(KbFileRules::documentFolder(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.folder))
            << c.name;
    }
    L10n::setLang("zh");
    EXPECT_EQ(KbFileRules::documentTitle("A/CORVELA.md"), QString::fromUtf8("目录索引（AI 生成）"));
    L10n::setLang("en");
}

} // namespace
} // namespace corvela
