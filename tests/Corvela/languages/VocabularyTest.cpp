/*
 * Pins down the text format of the vocabulary and the functions that edit it. A whole text goes
 * through parse to become entries, and line turns the parts of an entry back into one line. The
 * editing functions take a text and return a new one, so the checks compare complete texts,
 * headings and blank lines included. canWrite guards the way back by refusing terms and forms that
 * parse would cut, split or skip. Terms match without regard to letter case.
 */
#include "languages/Vocabulary.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Entry = Vocabulary::Entry;

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Trimmed because templateText ends in an empty line, while the expected texts add their own line
// breaks. Both constants are computed before main runs, so the functions behind them must not need
// anything set up later.
const QString kTemplate = Vocabulary::templateText().trimmed();
const QString kHeading = Vocabulary::suggestionsHeading();

TEST(Vocabulary, TheFixedTextsAreThoseOfTheFormat) {
    EXPECT_EQ(Vocabulary::templateText(),
              S("# 词表 / Vocabulary\n\n"
                "一行一个词：规范写法 | 常见误写1, 误写2  # "
                "备注。识别时优先这些词，误写会被自动改正，笔记也按这个写法。\n"
                "One per line: canonical | misheard forms # note. Recognition prefers these, "
                "misheard forms are corrected, notes spell them this way.\n\n"));
    EXPECT_EQ(kHeading, S("## 建议（AI 生成，核对后移到上方才会改正误写）/ Suggestions (AI; move "
                          "a line up to apply its corrections)"));
    // The template parses to nothing: its title and help lines are skipped.
    EXPECT_TRUE(Vocabulary::parse(Vocabulary::templateText()).isEmpty());
}

TEST(Vocabulary, ParseReadsEveryLineForm) {
    // The first entry uses = in place of the bar, and ｜ and 、 between forms. A form that equals
    // its term apart from case is dropped, and so is the later "kubernetes" line, because the
    // first line of a term wins. "C#" is cut at the mark and gives "C" without a note, and a bar
    // with nothing before it leaves "orphan" as the term. Entries count as suggested from the 建议
    // heading up to the next "##" heading.
    const QString text = S("# 词表 / Vocabulary\n"
                           "柯维 = 科维｜珂维、可为  # 产品名\n"
                           "Kubernetes | kubernetis, K8S, kubernetes\n"
                           "C#\n"
                           "Anna#no space before the mark\n"
                           "  # a comment line\n"
                           "| orphan\n"
                           "kubernetes | other\n"
                           "Windows | windos\r\n"
                           "  \t \n"
                           "## 建议\n"
                           "Pelnor | pelner  #  \n"
                           "## 其他 / Other\n"
                           "Zed | zet\n");
    const QList<Entry> expected{
        {S("柯维"), {S("科维"), S("珂维"), S("可为")}, S("产品名"), false},
        {S("Kubernetes"), {S("kubernetis"), S("K8S")}, std::nullopt, false},
        {S("C"), {}, std::nullopt, false},
        {S("Anna"), {}, S("no space before the mark"), false},
        {S("orphan"), {}, std::nullopt, false},
        {S("Windows"), {S("windos")}, std::nullopt, false},
        {S("Pelnor"), {S("pelner")}, std::nullopt, true},
        {S("Zed"), {S("zet")}, std::nullopt, false},
    };
    EXPECT_EQ(Vocabulary::parse(text), expected);
    EXPECT_TRUE(Vocabulary::parse(QString()).isEmpty());
}

// What the reader gives, the writer writes so that it reads back the same.
TEST(Vocabulary, ReadEntriesWriteBackUnchanged) {
    struct Case {
        const char* text;
        // The first # ends the term and forms, and the rest is the note, further marks included:
        // "T | a,#b, c # n" has the one form "a" and the note "b, c # n". Vertical tabs and form
        // feeds are trimmed like blanks.
        QList<Entry> entries;
    } cases[] = {
        {"a# #", {{S("a"), {}, S("#"), false}}},
        {"T | a,#b, c # n", {{S("T"), {S("a")}, S("b, c # n"), false}}},
        {"C# | c sharp # language", {{S("C"), {}, S("| c sharp # language"), false}}},
        {"\v", {}},
        {"\f\v \u2028", {}},
        {"\vTerm | form\v\r\n", {{S("Term"), {S("form")}, std::nullopt, false}}},
    };
    for (const auto& c : cases) {
        const QList<Entry> read = Vocabulary::parse(S(c.text));
        EXPECT_EQ(read, c.entries) << c.text;
        for (const Entry& entry : read) {
            ASSERT_TRUE(Vocabulary::canWrite(entry.term, entry.aliases, entry.note)) << c.text;
            // line writes no heading, so its output reads back as confirmed; a suggested entry
            // would differ here in its last field.
            EXPECT_EQ(Vocabulary::parse(Vocabulary::line(entry.term, entry.aliases, entry.note)),
                      QList<Entry>{entry})
                << c.text;
        }
    }
}

// An entry the format cannot hold is refused, and writing it changes nothing.
TEST(Vocabulary, AnEntryThatWouldReadBackDifferentlyIsNotWritten) {
    // A mark or separator inside a term or form would cut or split it: "y,z" would come back as
    // two forms. Outer blanks would be trimmed, a line break would end the note early, the form
    // "X" would be dropped as equal to "x", and "One per line x" begins like the template's help
    // line, which the reader skips.
    struct Case {
        const char* term;
        QStringList aliases;
        std::optional<QString> note;
    } refused[] = {
        {"a#", {}, std::nullopt},
        {"T", {S("#b")}, std::nullopt},
        {"a | b", {}, std::nullopt},
        {"a=b", {}, std::nullopt},
        {"x", {S("y,z")}, std::nullopt},
        {"x", {S("y｜z")}, std::nullopt},
        {"\v", {}, std::nullopt},
        {" x", {}, std::nullopt},
        {"x", {}, S("two\nlines")},
        {"x", {S("X")}, std::nullopt},
        {"One per line x", {}, std::nullopt},
        {"", {}, std::nullopt},
    };
    const QString text = S("Kept | kept1\n");
    for (const auto& c : refused) {
        EXPECT_FALSE(Vocabulary::canWrite(S(c.term), c.aliases, c.note)) << c.term;
        // The old term exists in the text, as in a rename of "Kept". The refusal must come before
        // a line is removed, or a bad edit would cost the old entry.
        EXPECT_EQ(Vocabulary::upsert(S(c.term), c.aliases, c.note, S("kept"), text, false), text)
            << c.term;
    }
    EXPECT_TRUE(Vocabulary::canWrite(S("柯维"), {S("科维"), S("科维")}, S("名 # 2")));
    EXPECT_TRUE(Vocabulary::canWrite(S("x"), {}, S("")));
}

TEST(Vocabulary, LineWritesTermFormsAndNote) {
    EXPECT_EQ(Vocabulary::line(S("Corvela"), {S("Korvela"), S("Corvella")}, S("the product")),
              S("Corvela | Korvela, Corvella  # the product"));
    EXPECT_EQ(Vocabulary::line(S("Corvela"), {}, S("")), S("Corvela"));
    EXPECT_EQ(Vocabulary::line(S("Corvela"), {}, std::nullopt), S("Corvela"));
    // What the writer puts out, the reader gives back.
    const QString written = Vocabulary::line(S("柯维"), {S("科维"), S("珂维")}, S("名"));
    EXPECT_EQ(Vocabulary::parse(written),
              (QList<Entry>{{S("柯维"), {S("科维"), S("珂维")}, S("名"), false}}));
}

TEST(Vocabulary, ComposeAndSplit) {
    EXPECT_EQ(Vocabulary::compose({}, {}, false), QString());
    EXPECT_EQ(Vocabulary::compose({S("")}, {}, true), kTemplate + u'\n');
    // Empty lines at the edges of both parts are dropped, and compose sets one of its own on
    // either side of the heading. The comment line among the suggestions goes too.
    EXPECT_EQ(Vocabulary::compose({S("A | a1"), S("")}, {S(""), S("# note"), S("B | b1")}, false),
              S("A | a1\n\n") + kHeading + S("\n\nB | b1\n"));

    // The first suggestion heading splits the text, even when indented, and is in neither part. A
    // second one stays as an ordinary suggestion line.
    const auto parts = Vocabulary::splitSuggestions(S("A\n  ## AI Suggestions\nB\n## 建议\nC"));
    EXPECT_EQ(parts.confirmed, (QStringList{S("A")}));
    EXPECT_EQ(parts.suggestions, (QStringList{S("B"), S("## 建议"), S("C")}));
    EXPECT_EQ(Vocabulary::splitSuggestions(S("A\nB")).suggestions, QStringList());
}

TEST(Vocabulary, UpsertAddsReplacesAndRenames) {
    // The first confirmed line that has the new or the old term takes the entry, and later lines
    // of the new term are removed. A later line of the old term is kept: with B before A, renaming
    // A to B rewrites B and leaves A. Without a match the entry goes after the last non-empty
    // confirmed line. Suggestions under either name go in the same step, so "Q" and "P" vanish
    // while "R" stays.
    struct Case {
        const char* name;
        QString term;
        QStringList aliases;
        std::optional<QString> oldTerm;
        QString text;
        bool withTemplate;
        QString expected;
    } cases[] = {
        {"first term of an empty project file",
         S("Corvela"),
         {S("Korvela")},
         std::nullopt,
         QString(),
         true,
         kTemplate + S("\n\nCorvela | Korvela\n")},
        {"first term of the global list",
         S("Corvela"),
         {},
         std::nullopt,
         QString(),
         false,
         S("Corvela\n")},
        {"an existing term, other case, replaced in place",
         S("corvela"),
         {S("korvela")},
         std::nullopt,
         S("A\nCorvela | x\nB\n"),
         false,
         S("A\ncorvela | korvela\nB\n")},
        {"rename A to B, A first: the later B goes",
         S("B"),
         {S("b1")},
         S("A"),
         S("A | a1\nX\nB | old\n"),
         false,
         S("B | b1\nX\n")},
        {"rename A to B, B first: B takes it, A stays",
         S("B"),
         {S("b1")},
         S("A"),
         S("B | old\nA | a1\n"),
         false,
         S("B | b1\nA | a1\n")},
        {"appended after the last non-empty line",
         S("C"),
         {},
         std::nullopt,
         S("A\n\n\n"),
         false,
         S("A\nC\n")},
        {"its suggestion lines are removed",
         S("P"),
         {S("p1")},
         S("Q"),
         S("A\n\n") + kHeading + S("\n\nQ | q\nR | r\nP\n"),
         false,
         S("A\nP | p1\n\n") + kHeading + S("\n\nR | r\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            Vocabulary::upsert(c.term, c.aliases, std::nullopt, c.oldTerm, c.text, c.withTemplate),
            c.expected)
            << c.name;
    }
}

TEST(Vocabulary, AddAliasRemoveAndAccept) {
    const QString text = S("A | a1  # keep\n\n") + kHeading + S("\n\nS | s1, s2  # from AI\n");
    // The line takes the spelling it is called with, "a" for "A", and keeps its note and earlier
    // form.
    EXPECT_EQ(Vocabulary::addAlias(S("a2"), S("a"), text, true),
              S("a | a1, a2  # keep\n\n") + kHeading + S("\n\nS | s1, s2  # from AI\n"));
    EXPECT_EQ(Vocabulary::addAlias(S("A1"), S("A"), text, true), text);
    // A suggested entry moves up with only the new form and keeps its note.
    EXPECT_EQ(Vocabulary::addAlias(S("s3"), S("S"), text, true),
              S("A | a1  # keep\nS | s3  # from AI\n"));
    EXPECT_EQ(Vocabulary::addAlias(S("n1"), S("New"), QString(), false), S("New | n1\n"));

    EXPECT_EQ(Vocabulary::remove(S("s"), true, text, true), S("A | a1  # keep\n"));
    // With no confirmed line left, the flag brings the template back; without the flag, as in the
    // next check, the text ends up empty.
    EXPECT_EQ(Vocabulary::remove(S("a"), false, text, true),
              kTemplate + S("\n\n") + kHeading + S("\n\nS | s1, s2  # from AI\n"));
    EXPECT_EQ(Vocabulary::remove(S("A"), false, S("A\n"), false), QString());

    EXPECT_EQ(Vocabulary::acceptSuggestion(S("s"), text),
              S("A | a1  # keep\nS | s1, s2  # from AI\n"));
    EXPECT_EQ(Vocabulary::acceptSuggestion(S("missing"), text), text);
}

TEST(Vocabulary, AcceptAllLeavesASuggestionWhoseTermIsConfirmed) {
    const QString text =
        S("A\n\n") + kHeading + S("\n\na | dup\nB | b1\n## Other\nC | c1\n## 建议 2\nD\n");
    // Only "B" and "D" parse as suggestions; "a" repeats a confirmed term, "C" is confirmed
    // under its own heading and the writers then put it under the canonical heading.
    EXPECT_EQ(Vocabulary::acceptAllSuggestions(text),
              S("A\nB | b1\nD\n\n") + kHeading + S("\n\na | dup\nC | c1\n"));
}

TEST(Vocabulary, ReplacingSuggestionsReplacesEverythingAfterTheFirstHeading) {
    // These lines are not parsed on the way in, so the blanks before the second one survive.
    const QStringList lines{S("X | x1"), S("  raw line kept as given")};
    EXPECT_EQ(
        Vocabulary::replacingSuggestions(S("A\n\n") + kHeading + S("\n\nB\n## Other\nC\n"), lines),
        S("A\n\n") + kHeading + S("\n\nX | x1\n  raw line kept as given\n"));
    EXPECT_EQ(Vocabulary::replacingSuggestions(S("A\n## Suggestions\nB\n"), {}), S("A\n"));
    EXPECT_EQ(Vocabulary::replacingSuggestions(S("## 建议\nB\n"), {S("X")}),
              kTemplate + S("\n\n") + kHeading + S("\n\nX\n"));
}

TEST(Vocabulary, HotwordsLatinTestAndLongestFirst) {
    EXPECT_EQ(Vocabulary::hotwords({{S("Corvela"), {}, std::nullopt, false},
                                    {S("CORVELA"), {}, std::nullopt, false},
                                    {S("Pelnor"), {}, std::nullopt, true}}),
              (QStringList{S("Corvela"), S("Pelnor")}));

    // At least one ASCII letter is needed, so digits alone fail. A letter outside ASCII, as in
    // "café", fails the whole term, while the curly apostrophe and the line break are let through.
    const std::pair<const char*, bool> latin[] = {
        {"K8s", true},   {"e-mail", true}, {"O’Brien", true}, {"123", false},   {"", false},
        {"柯维", false}, {"Wi柯", false},  {"café", false},   {"a\r\nb", true},
    };
    for (const auto& [text, expected] : latin) {
        EXPECT_EQ(Vocabulary::isLatinTerm(S(text)), expected) << text;
    }

    // "e\u0301" is one user-perceived character; equal lengths keep their order.
    QStringList forms{S("ab"), S("e\u0301e\u0301"), S("abc"), S("xy"), S("👍🏽")};
    // Length is counted in characters a reader sees: "abc" has 3, the next three have 2 each, the
    // thumb with its skin tone has 1. QString::size would give that thumb 4 and put it before
    // "abc".
    Vocabulary::sortLongestFirst(forms);
    EXPECT_EQ(forms, (QStringList{S("abc"), S("ab"), S("e\u0301e\u0301"), S("xy"), S("👍🏽")}));
}

TEST(Vocabulary, ThousandsOfEntriesParseAndEdit) {
    QString text = Vocabulary::templateText();
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("Term%1 | t%1x\n").arg(i);
    }
    ASSERT_EQ(Vocabulary::parse(text).size(), 5000);
    text = Vocabulary::upsert(S("term2500"), {S("new")}, std::nullopt, std::nullopt, text, true);
    const QList<Entry> entries = Vocabulary::parse(text);
    ASSERT_EQ(entries.size(), 5000);
    // Replacing in place keeps the count at 5000 and the other entries at their indexes. The
    // template gives no entry, so Term0 has index 0.
    EXPECT_EQ(entries[2500], (Entry{S("term2500"), {S("new")}, std::nullopt, false}));
    EXPECT_EQ(entries[4999].term, S("Term4999"));
}

} // namespace
} // namespace corvela
