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
        // Suggestions only bias recognition; they never rewrite text.
        {"## 建议\nKubernetes | kubernetis\n柯维 | 科维", "kubernetis 科维", "kubernetis 科维"},
        {"", "nothing to do", "nothing to do"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corrected(c.vocabulary, c.text), S(c.expected))
            << c.vocabulary << " / " << c.text;
    }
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
    EXPECT_TRUE(corrector.rules()[1].regex.has_value());
    EXPECT_EQ(corrector.rules()[2].term, S("柯维"));
    EXPECT_FALSE(corrector.rules()[2].regex.has_value());
    // An entry without a term or with an empty form makes no rule that could stall.
    EXPECT_EQ(corrector.apply(S("x Bar")), S("x Bar"));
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
