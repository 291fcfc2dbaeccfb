#include "languages/VocabularyCorrector.h"

#include "QtPrinters.h"
#include "recognition/Hotwords.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Corrector = Vocabulary::Corrector;
using Entry = Vocabulary::Entry;

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString corrected(const char* vocabulary, const char* text) {
    return Corrector(Vocabulary::parse(S(vocabulary)), {}, nullptr).apply(S(text));
}

TEST(VocabularyCorrector, ReplacesMisheardForms) {
    struct Case {
        const char* vocabulary;
        const char* text;
        const char* expected;
    } cases[] = {
        // Latin forms: whole words in any case, written in the term's spelling.
        {"Kubernetes | kubernetis", "we run KUBERNETIS and Kubernetis",
         "we run Kubernetes and Kubernetes"},
        {"Kubernetes | kubernetis", "用kubernetis部署，kubernetis。",
         "用Kubernetes部署，Kubernetes。"},
        {"Kubernetes | kubernetis", "kubernetisx xkubernetis kubernetis2 2kubernetis",
         "kubernetisx xkubernetis kubernetis2 2kubernetis"},
        // Where the text already reads as the term, nothing changes.
        {"Node.js | node", "node.js and node", "node.js and Node.js"},
        // Regular-expression characters of a form are plain characters.
        {"C++ | c+ +, cpp", "c+ + and cpp and cxpp", "C++ and C++ and cxpp"},
        {"Safe | a\\E.*", "aXYZ a\\E.* b", "aXYZ Safe b"},
        // Chinese forms: anywhere, exact case, keeping the term where it already stands.
        {"柯维 | 科维", "我们的科维产品", "我们的柯维产品"},
        {"柯维系统 | 柯维", "柯维系统和柯维", "柯维系统和柯维系统"},
        // The longer form of an entry goes first, so the shorter cannot break it up.
        {"ABC公司 | 爱比西, 爱比西公司", "爱比西公司和爱比西", "ABC公司和ABC公司"},
        // Entries act in order; a later entry sees the text the earlier one left.
        {"甲 | 乙\n丙 | 甲", "乙", "丙"},
        {"丙 | 甲\n甲 | 乙", "乙", "甲"},
        // A term that holds its form after its start is not rewritten where it stands.
        {"New York | York", "New York and york", "New York and New York"},
        {"New York | York", "new york, YORK", "new york, New York"},
        {"甲乙 | 乙", "甲乙乙", "甲乙甲乙"},
        // What a rule wrote is not read again, by itself or by a later entry.
        {"乙乙 | 乙\n丙 | 乙甲", "乙甲", "乙乙甲"},
        {"New York | York\nNYC | york new", "York New York", "New York New York"},
        // Suggestions only bias recognition; they never rewrite text.
        {"## 建议\nKubernetes | kubernetis\n柯维 | 科维", "kubernetis 科维", "kubernetis 科维"},
        {"", "nothing to do", "nothing to do"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corrected(c.vocabulary, c.text), S(c.expected))
            << c.vocabulary << " / " << c.text;
    }
}

// Each form's term holds the form again, and every entry has the same form: corrected once,
// the text is three times as long, however many entries there are.
TEST(VocabularyCorrector, ATermHoldingItsFormCannotGrowTheText) {
    QString vocabulary;
    const QString heads = S("甲丙丁戊己庚辛壬");
    for (QChar head : heads) {
        vocabulary += head + S("乙乙 | 乙\n");
    }
    const Corrector corrector(Vocabulary::parse(vocabulary), {}, nullptr);
    ASSERT_EQ(corrector.rules().size(), heads.size());
    const QString text = S("乙").repeated(10);
    EXPECT_EQ(corrector.apply(text), S("甲乙乙").repeated(10));
    const QString latin = QStringLiteral("york ").repeated(1000);
    const Corrector york(Vocabulary::parse(S("New York | York\nYork York | york\n")), {}, nullptr);
    EXPECT_EQ(york.apply(latin), QStringLiteral("New York ").repeated(1000));
}

TEST(VocabularyCorrector, RulesFollowEntriesAndFormsLongestFirst) {
    const QList<Entry> entries{
        {S("Foo"), {S("Foo"), S("fo"), S("foooo")}, std::nullopt, false},
        {S(""), {S("x")}, std::nullopt, false},
        {S("Bar"), {S("")}, std::nullopt, false},
        {S("柯维"), {S("科维")}, std::nullopt, false},
    };
    const Corrector corrector(entries, {}, nullptr);
    ASSERT_EQ(corrector.rules().size(), 3);
    EXPECT_EQ(corrector.rules()[0].alias, S("foooo"));
    EXPECT_EQ(corrector.rules()[1].alias, S("fo"));
    EXPECT_TRUE(corrector.rules()[1].latin);
    EXPECT_EQ(corrector.rules()[2].term, S("柯维"));
    EXPECT_FALSE(corrector.rules()[2].latin);
    // An entry without a term or with an empty form makes no rule that could stall.
    EXPECT_EQ(corrector.apply(S("x Bar")), S("x Bar"));
}

// A line that repeats one form thousands of times makes one rule, not one per repeat that the
// scan would try at every place the text starts like it.
TEST(VocabularyCorrector, AFormRepeatedInAnEntryMakesOneRule) {
    const Corrector corrector(Vocabulary::parse(S("Foo | fo, FO, fo, 科维, 科维\nBar | fo\n")), {},
                              nullptr);
    ASSERT_EQ(corrector.rules().size(), 3);
    EXPECT_EQ(corrector.rules()[0].alias, S("fo"));
    EXPECT_EQ(corrector.rules()[1].alias, S("科维"));
    EXPECT_EQ(corrector.rules()[2].term, S("Bar"));
    EXPECT_EQ(corrector.apply(S("FO 科维 Foo")), S("Foo Foo Foo"));
}

TEST(VocabularyCorrector, RespellsLastWithTheGivenHotwords) {
    QString seen;
    QStringList seenHotwords;
    const Corrector corrector(Vocabulary::parse(S("柯维 | 科维")), {S("Pelnor"), S("Corvela")},
                              [&](const QString& text, const QStringList& hotwords) {
                                  seen = text;
                                  seenHotwords = hotwords;
                                  return text + S("!");
                              });
    EXPECT_EQ(corrector.apply(S("科维")), S("柯维!"));
    EXPECT_EQ(seen, S("柯维"));
    EXPECT_EQ(seenHotwords, (QStringList{S("Pelnor"), S("Corvela")}));
}

TEST(VocabularyCorrector, WorksWithTheRecognizersRespelling) {
    const Corrector corrector(Vocabulary::parse(S("柯维 | 科维")), {S("Corvela")},
                              &Hotwords::apply);
    EXPECT_EQ(corrector.apply(S("科维 and the CORVELA app")), S("柯维 and the Corvela app"));
}

} // namespace
} // namespace corvela
