/*
 * Checks what a language looks like in the interface without showing any view: the flag picked for
 * a code, the title built from name, short label and menu name, and the list model behind language
 * menus. The flag depends on the code and on the user's region, the titles on the interface
 * language, and both are set through static calls. Tests therefore set what they rely on first,
 * and the fixture puts it back.
 */
#include "languages/screens/LanguageLook.h"
#include "languages/screens/LanguageEntries.h"
#include "languages/screens/LanguageTitle.h"

#include "languages/L10n.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

class LanguageLookTest : public ::testing::Test {
protected:
    void SetUp() override { LanguageCatalog::setCurrentRegion(QStringLiteral("US")); }
    // Region and interface language outlive a test, so both are reset here; otherwise a later test
    // in the same process would start with the last values set.
    void TearDown() override {
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        L10n::setLang(QStringLiteral("en"));
    }
};

// The region matters for some codes only: "zh-Hant" shows a flag for a user in US and none for one
// in CN, while "zh-HK" keeps its flag in CN.
TEST_F(LanguageLookTest, EachLanguageShowsTheFlagOfItsRegionOrNone) {
    const struct {
        const char* code;
        const char* region; // the user's own region
        const char* flag;   // the image's URL, empty for none
    } cases[] = {
        {"zh-Hans", "US", "qrc:/flags/flag-cn.png"},
        {"zh", "US", "qrc:/flags/flag-cn.png"},
        {"zh-Hant", "US", "qrc:/flags/flag-tw.png"},
        {"zh-Hant", "CN", ""},
        {"zh-HK", "CN", "qrc:/flags/flag-hk.png"},
        {"zh-MO", "US", "qrc:/flags/flag-hk.png"},
        {"yue", "US", "qrc:/flags/flag-hk.png"},
        {"yue-Hans", "US", "qrc:/flags/flag-cn.png"},
        {"en-GB", "US", "qrc:/flags/flag-us.png"},
        {"pt-PT", "US", "qrc:/flags/flag-br.png"},
        {"nb", "US", "qrc:/flags/flag-no.png"},
        {"no", "US", "qrc:/flags/flag-no.png"},
        {"ja", "US", "qrc:/flags/flag-jp.png"},
        {"it-CH", "US", "qrc:/flags/flag-ch.png"},
        // Automatic detection has a globe instead; Swahili's region has no flag image.
        {"", "US", ""},
        {"sw", "US", ""},
    };
    for (const auto& c : cases) {
        // flagSourceOf takes the code alone, so the row's region has to be in place before the
        // call.
        LanguageCatalog::setCurrentRegion(QString::fromLatin1(c.region));
        EXPECT_EQ(LanguageLook::flagSourceOf(QString::fromLatin1(c.code)), c.flag)
            << c.code << " in " << c.region;
    }
}

TEST_F(LanguageLookTest, EveryRegionWithAFlagHasItsImage) {
    // The count also guards the loop: with an empty list it would pass without looking at one
    // image.
    ASSERT_EQ(LanguageCatalog::flagCodes().size(), 72);
    for (const QString& code : LanguageCatalog::flagCodes()) {
        // ":/flags/" is the path QImage reads for the resource that QML addresses as
        // "qrc:/flags/".
        const QImage image(QStringLiteral(":/flags/flag-%1.png").arg(code));
        EXPECT_FALSE(image.isNull()) << code.toStdString();
        EXPECT_EQ(image.width(), image.height()) << code.toStdString();
    }
}

// The arguments are the code, whether the short label is wanted, and the caller's name. "yue" with
// all three gives "Mine", since the name is looked at first.
TEST_F(LanguageLookTest, TheTitleIsTheCallersNameElseTheShortLabelElseTheMenuName) {
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(LanguageTitle::titleOf(QString(), false, QString()), "Auto-detect");
    EXPECT_EQ(LanguageTitle::titleOf(QStringLiteral("ja"), false, QString()), "Japanese");
    EXPECT_EQ(LanguageTitle::titleOf(QStringLiteral("ja"), true, QString()), "JA");
    EXPECT_EQ(LanguageTitle::titleOf(QStringLiteral("yue"), true, QStringLiteral("Mine")), "Mine");

    // Its properties announce what they change, and nothing for an equal value.
    LanguageTitle title;
    // The spies are attached before the first change, so the counts below cover the title's whole
    // life up to that point.
    QSignalSpy texts(&title, &LanguageTitle::textChanged);
    QSignalSpy codes(&title, &LanguageTitle::codeChanged);
    title.setCode(QStringLiteral("ja"));
    EXPECT_EQ(title.text(), "Japanese");
    EXPECT_EQ(title.flagSource(), "qrc:/flags/flag-jp.png");
    EXPECT_FALSE(title.showsGlobe());
    // Setting "ja" a second time must stay silent, which keeps the count of code changes at 1.
    title.setCode(QStringLiteral("ja"));
    EXPECT_EQ(codes.count(), 1);
    title.setName(QStringLiteral("Mine"));
    title.setShort(true);
    EXPECT_EQ(title.text(), "Mine") << "the name wins over the short label";
    // The two changes are from the initial text to "Japanese" and from there to "Mine".
    // setShort(true) adds none, because the name still decides the text.
    EXPECT_EQ(texts.count(), 2);
    // An empty code stands for automatic detection, which has the globe in place of a flag.
    title.setCode(QString());
    EXPECT_TRUE(title.showsGlobe());
    EXPECT_TRUE(title.flagSource().isEmpty());
}

TEST_F(LanguageLookTest, TheEntriesAnnounceOnlyWhatMoved) {
    LanguageEntries entries;
    // Watches the model's signals for the whole test and aborts on a change that breaks the item
    // model's contract, such as rows that differ from what was announced.
    QAbstractItemModelTester tester(&entries,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto codes = [&entries] {
        QStringList shown;
        for (int row = 0; row < entries.rowCount(); ++row) {
            shown << entries.data(entries.index(row), LanguageEntries::CodeRole).toString();
        }
        return shown;
    };
    // Makes entries that have just their code set, which is all the role read by codes() needs.
    const auto list = [](std::initializer_list<const char*> codes) {
        QList<LanguageCatalog::Entry> made;
        for (const char* code : codes) {
            made.append({QString::fromLatin1(code)});
        }
        return made;
    };
    entries.setEntries(list({"ja", "ko", "fr"}));
    EXPECT_EQ(codes(), QStringList({"ja", "ko", "fr"}));
    // Attached after the first filling, so the counts belong to the second setEntries alone.
    QSignalSpy resets(&entries, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&entries, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&entries, &QAbstractItemModel::rowsInserted);
    // From ja, ko, fr to fr, ja, de: ko goes, de comes, and fr passes ahead of ja. One removal,
    // one insertion and no reset mean that fr's change of place is not announced as a removal and
    // a new row.
    entries.setEntries(list({"fr", "ja", "de"}));
    EXPECT_EQ(codes(), QStringList({"fr", "ja", "de"}));
    EXPECT_EQ(removed.count(), 1) << "ko";
    EXPECT_EQ(inserted.count(), 1) << "de";
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(entries.roleNames().value(LanguageEntries::CodeRole), "code");
    entries.setEntries({});
    EXPECT_EQ(entries.count(), 0);
}

} // namespace
} // namespace corvela
