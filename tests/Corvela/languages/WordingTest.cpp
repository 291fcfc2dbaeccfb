/*
 * Checks that a Wording yields its text for the language set at the moment it is asked, however
 * often that language changes. The language and the translation table are process-wide, so the
 * fixture puts in a small German table and restores both afterwards; otherwise later tests in the
 * same process would see them.
 */
#include "languages/Wording.h"

#include "languages/L10n.h"

#include "QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// A wording keeps what its text means, so each language it is worded in comes from the same
// meaning, its arguments put in after their own wording.
class WordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = L10n::lang();
        L10n::useTranslationsTable(L10n::parseTranslationsTable(R"({
            "de": {
                "saving failed": "Speichern fehlgeschlagen",
                "Could not save to %@: %@": "Konnte nicht in %@ speichern: %@",
                "%2$@ after %1$@": "%2$@ nach %1$@",
                "disk full": "Datenträger voll"
            }
        })"));
    }
    void TearDown() override {
        L10n::setLang(saved_);
        // The fixture keeps no copy of the table it replaced, so the one in the resources is
        // loaded anew. If that resource does not open, the parser gets empty input.
        QFile file(QStringLiteral(":/translations.json"));
        L10n::useTranslationsTable(L10n::parseTranslationsTable(
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
    }

    static QString in(const char* lang, const Wording& wording) {
        // The language stays set after the call; TearDown puts back the one from before the test.
        L10n::setLang(QString::fromUtf8(lang));
        return wording.text();
    }

    QString saved_;
};

TEST_F(WordingTest, TheSameWordingIsWordedAgainInEachLanguage) {
    const Wording literal = Wording::of(QStringLiteral("保存失败 / saving failed"));
    // The path is a value, so its 目录 stays simplified in the zh-Hant row while the text around it
    // is converted. "disk full" is a bilingual text and is worded on its own before it fills the
    // second %@.
    const Wording saveFailed =
        Wording::pair(QStringLiteral("无法存到 %@：%@"), QStringLiteral("Could not save to %@: %@"),
                      {Wording::value(QStringLiteral("/home/ann/目录")),
                       Wording::of(QStringLiteral("磁盘已满 / disk full"))});
    struct Case {
        const char* lang;
        const char* literal;
        const char* saveFailed;
    };
    // English comes first and last, so a text kept from an earlier language would show up.
    const Case cases[] = {
        {"en", "saving failed", "Could not save to /home/ann/目录: disk full"},
        {"zh", "保存失败", "无法存到 /home/ann/目录：磁盘已满"},
        {"de", "Speichern fehlgeschlagen",
         "Konnte nicht in /home/ann/目录 speichern: Datenträger voll"},
        {"zh-Hant", "保存失敗", "無法存到 /home/ann/目录：磁盤已滿"},
        // No row in the table: the English text.
        {"fr", "saving failed", "Could not save to /home/ann/目录: disk full"},
        {"en", "saving failed", "Could not save to /home/ann/目录: disk full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        EXPECT_EQ(in(c.lang, literal), QString::fromUtf8(c.literal));
        EXPECT_EQ(in(c.lang, saveFailed), QString::fromUtf8(c.saveFailed));
    }
}

TEST_F(WordingTest, ArgumentsGoWhereTheirPlaceholdersSayAndValuesStayAsTheyAre) {
    // Positional placeholders take their argument in the order the language puts them; a
    // value that looks like a placeholder or a bilingual text is not worded nor filled.
    const Wording ordered =
        Wording::pair(QStringLiteral("%1$@ 之后 %2$@"), QStringLiteral("%2$@ after %1$@"),
                      {QStringLiteral("A %@"), QStringLiteral("保存 / Save")});
    // The German text swaps the two. The %@ inside "A %@" arrives with its argument and must not
    // be taken for a placeholder, so filling cannot simply run over the result again.
    EXPECT_EQ(in("de", ordered), QStringLiteral("保存 / Save nach A %@"));
    EXPECT_EQ(in("zh", ordered), QStringLiteral("A %@ 之后 保存 / Save"));
}

TEST_F(WordingTest, ALanguageIsNamedInTheLanguageTheTextIsWordedIn) {
    // English texts name a language by its English name, the others by their menu's name.
    const Wording pack =
        Wording::pair(QStringLiteral("%@ 翻译包"), QStringLiteral("%@ translation pack"),
                      {Wording::pair(QStringLiteral("%@ → %@"), QStringLiteral("%@ → %@"),
                                     {Wording::language(QStringLiteral("zh-CN")),
                                      Wording::language(QStringLiteral("en-US"))})});
    // The inner pair is worded first, and "Simplified Chinese → English" then fills the outer %@.
    EXPECT_EQ(in("en", pack), QStringLiteral("Simplified Chinese → English translation pack"));
    EXPECT_EQ(in("zh", pack), QStringLiteral("中文（简体） → 英语 翻译包"));
}

TEST_F(WordingTest, LinesAreEachWordedAndEmptyOnesLeftOut) {
    const Wording lines =
        Wording::lines({Wording::of(QStringLiteral("保存失败 / saving failed")), Wording(),
                        Wording::pair(QStringLiteral("无法存到 %@：%@"),
                                      QStringLiteral("Could not save to %@: %@"),
                                      {QStringLiteral("/tmp"), QStringLiteral("disk full")})});
    // The empty wording leaves no blank line. Arguments given as bare strings act as values, so
    // "disk full" stays English in the Chinese text.
    EXPECT_EQ(in("zh", lines), QStringLiteral("保存失败\n无法存到 /tmp：disk full"));
    EXPECT_EQ(in("en", lines), QStringLiteral("saving failed\nCould not save to /tmp: disk full"));
    // One line is that line itself; none is no text.
    const Wording one = Wording::of(QStringLiteral("保存失败 / saving failed"));
    EXPECT_EQ(Wording::lines({Wording(), one}), one);
    EXPECT_TRUE(Wording::lines({Wording(), Wording()}).isEmpty());
}

TEST_F(WordingTest, AnEmptyWordingHasNoTextAndWordingsCompareByMeaning) {
    EXPECT_TRUE(Wording().isEmpty());
    EXPECT_EQ(in("de", Wording()), QString());
    EXPECT_TRUE(Wording::value(QString()).isEmpty());
    EXPECT_TRUE(Wording::of(QString()).isEmpty());
    // A pair counts as a text even when both sides are empty, unlike of and value.
    EXPECT_FALSE(Wording::pair(QString(), QString()).isEmpty());
    EXPECT_EQ(Wording::of(QStringLiteral("保存 / Save")),
              Wording::of(QStringLiteral("保存 / Save")));
    // Same characters, different meaning: of picks the Chinese or the English half, while value is
    // shown whole.
    EXPECT_NE(Wording::of(QStringLiteral("保存 / Save")),
              Wording::value(QStringLiteral("保存 / Save")));
    EXPECT_NE(
        Wording::pair(QStringLiteral("%@ 句"), QStringLiteral("%@ lines"), {QStringLiteral("1")}),
        Wording::pair(QStringLiteral("%@ 句"), QStringLiteral("%@ lines"), {QStringLiteral("2")}));
}

} // namespace
} // namespace corvela
