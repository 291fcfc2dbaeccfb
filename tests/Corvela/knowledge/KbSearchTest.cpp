/*
 * Exercises the knowledge base search on real files in a temporary folder, and its static rules
 * for dates, speakers and highlights on literals. The fixture copies a sample knowledge base, and
 * tests add files with chosen modification times. They then search through ids(), which sets the
 * query, runs it over the listed files and returns the hits' ids in order. One search object lives
 * through a test, so its filters, hits and already read texts carry over from one call to the
 * next.
 */
#include "knowledge/KbSearch.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>

namespace corvela {
namespace {

using Hit = KbSearch::Hit;
using pelnor::KbFile;

// The stamp in the name is also the record's date: 2025-03-07 0905 is expected as 09:05 on that
// day in the hits below.
const QString kWeeklyRecord = QStringLiteral("2025-03-07 0905 Weekly plan.md");
const QString kBudgetRecord = QStringLiteral("2025-03-10 1400 预算评审.md");

// A copy of the sample knowledge base in a fresh folder, listed as the controller lists it.
class KbSearchTest : public ::testing::Test {
protected:
    // Each test works on its own copy, so it can overwrite and delete files without touching the
    // sample. The listing is set by hand: a file on disk that is not in it is not searched as a
    // record or document.
    void SetUp() override {
        std::filesystem::copy(PELNOR_LIBRARY_KB, dir.path(),
                              std::filesystem::copy_options::recursive);
        files = {file("Weekly", kWeeklyRecord), file("Weekly", "plan.md"),
                 file("周会", kBudgetRecord)};
    }

    static KbFile file(const QString& project, const QString& name) {
        return {.name = name.toStdString(), .project = project.toStdString()};
    }

    QString root() const { return QString::fromStdString(dir.path().string()); }

    // Writes a file of the knowledge base and gives it the modification time `at`.
    void write(const QString& relative, const QString& text, const QDateTime& at) {
        writeBytes(relative, text.toUtf8(), at);
    }
    // The time is set after the text has been written and the file closed, since a later flush
    // would set it to the present again. The second open is ReadWrite without Truncate, which
    // keeps the bytes just written. A failed ASSERT here leaves this helper, not the calling test.
    void writeBytes(const QString& relative, const QByteArray& bytes, const QDateTime& at) {
        const QString path = root() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        ASSERT_TRUE(out.setFileTime(at, QFileDevice::FileModificationTime));
    }

    // The hits are read as soon as run() returns, with no event loop in between. An id is
    // project/name, then /t/ for a line of the transcript or /r/ for one of the file itself, then
    // the line's index from 0.
    QStringList ids(const QString& query) {
        search.setQuery(query);
        search.run(files, root(), now);
        QStringList found;
        for (const Hit& hit : search.hits()) {
            found << hit.id;
        }
        return found;
    }

    pelnor::test::TempDir dir;
    std::vector<KbFile> files;
    KbSearch search;
    // A fixed present keeps the period cutoffs the same on whatever day the tests run.
    QDateTime now{QDate(2025, 3, 12), QTime(12, 0)};
};

TEST_F(KbSearchTest, HitsComeNewestFirstWithTheirContextAndSpeakers) {
    const QString weekly = "Weekly/" + kWeeklyRecord;
    QSignalSpy searching(&search, &KbSearch::searchingChanged);
    EXPECT_EQ(ids("budget"),
              (QStringList{weekly + "/t/17", weekly + "/t/11", weekly + "/r/34", weekly + "/r/14",
                           weekly + "/r/12", "Weekly/plan.md/r/5"}));
    EXPECT_EQ(searching.count(), 2); // on, then off
    EXPECT_FALSE(search.searching());

    const auto& hits = search.hits();
    const QDateTime recordDate(QDate(2025, 3, 7), QTime(9, 5));
    // A speaker heading and an empty line are no context.
    EXPECT_EQ(hits[0], (Hit{.id = weekly + "/t/17",
                            .file = files[0],
                            .inTranscript = true,
                            .lineNumber = 18,
                            .text = "Finance still has to approve the translation budget.",
                            .before = std::nullopt,
                            .after = std::nullopt,
                            .speaker = std::nullopt, // under the generic "Speech" heading
                            .date = recordDate}));
    EXPECT_EQ(hits[1].speaker, QStringLiteral("S2"));
    EXPECT_EQ(hits[1].date, recordDate); // the record's date on its transcript's lines
    EXPECT_EQ(hits[4].text, QStringLiteral("- Launch campaign budget approved (09:06:15)"));
    EXPECT_EQ(hits[4].before,
              QStringLiteral("- Ship the release on Friday [09:05:12](pelnor://t/1741309512)"));
    EXPECT_EQ(hits[4].after, QStringLiteral("**Open points:**"));
    EXPECT_EQ(hits[4].speaker, std::nullopt);
    // Two occurrences in one line give one hit; an undated document comes last.
    EXPECT_EQ(hits[5].text, QStringLiteral("Budget review: Résumé of the budget."));
    EXPECT_EQ(hits[5].before, QStringLiteral("The release ships on Friday, the café opens after."));
    EXPECT_EQ(hits[5].after, std::nullopt);
    EXPECT_EQ(hits[5].date, std::nullopt);
    EXPECT_EQ(search.speakers(), (QStringList{"Ana", "S2", "王芳"}));
}

TEST_F(KbSearchTest, CaseAndAccentsAreIgnoredButWidthIsNot) {
    const QString cafe = "Weekly/plan.md/r/4";
    const QString resume = "Weekly/plan.md/r/5";
    // The accent may be missing on either side or be written as a separate combining mark, and the
    // line is still found. Full-width letters are different letters here, so they find nothing.
    const std::pair<QString, QStringList> rows[] = {
        {"CAFE", {cafe}},
        {"Café", {cafe}},
        {"re\u0301sume\u0301", {resume}}, // accents written as combining marks
        {"ｃａｆｅ", {}},                 // full-width letters
        {"café opens", {cafe}},           // the query is one substring, blanks included
        {"opens café", {}},
    };
    for (const auto& [query, expected] : rows) {
        EXPECT_EQ(ids(query), expected) << query.toStdString();
    }
}

// Texts kept as read (ASCII capitals, a byte order mark, a plain transcript) and one kept folded
// (an accent), with the query at a text's start and end and across a line's end.
TEST_F(KbSearchTest, TheQueryIsFoundWhereverItFallsInEachKeptText) {
    const QDateTime modified = now.addDays(-1);
    write("P/plain.md", "SHOUTED Zeppelin 会议\nend of line\nthe END", modified);
    write("P/bom.md", QString(QChar(0xFEFF)) + "Zeppelin first\n", modified);
    write("P/mixed.md", "Café ZEPPELIN\n", modified);
    write("P/2025-03-01 0900 Call.md", "# Call\n", modified);
    write("P/transcripts/2025-03-01 0900 Call 转写.md", "Ana: the zeppelin\nBo: a ZEPPELIN 会议\n",
          modified);
    files = {file("P", "plain.md"), file("P", "bom.md"), file("P", "mixed.md"),
             file("P", "2025-03-01 0900 Call.md")};
    const QString call = "P/2025-03-01 0900 Call.md/t/";
    // The dated call comes first; the three undated files follow in descending name order: plain,
    // mixed, bom. "the end" stops exactly at the text's last character, while "the ends" would run
    // past it. "of line\nthe" does occur in the text but crosses a line's end, so it is no hit.
    const std::pair<QString, QStringList> rows[] = {
        {"zeppelin", {call + "1", call + "0", "P/plain.md/r/0", "P/mixed.md/r/0", "P/bom.md/r/0"}},
        {"shouted", {"P/plain.md/r/0"}},
        {"the end", {"P/plain.md/r/2"}},
        {"the ends", {}},
        {"of line\nthe", {}},
        {"zeppelin 会议", {call + "1", "P/plain.md/r/0"}},
        {"café zep", {"P/mixed.md/r/0"}},
    };
    for (const auto& [query, expected] : rows) {
        EXPECT_EQ(ids(query), expected) << query.toStdString();
    }
    // The byte order mark is not part of the line's text, and the empty piece after the final line
    // break does not become context.
    ids("zeppelin first");
    ASSERT_EQ(search.hits().size(), 1u);
    EXPECT_EQ(search.hits()[0].text, "Zeppelin first");
    EXPECT_EQ(search.hits()[0].after, std::nullopt);
    // The speaker filter picks the hits, not their context: Bo's line still shows Ana's before it.
    // The list of speakers is not narrowed either, so another one can still be chosen.
    search.speaker = "Bo";
    EXPECT_EQ(ids("zeppelin"), QStringList{call + "1"});
    EXPECT_EQ(search.hits()[0].text, "Bo: a ZEPPELIN 会议");
    EXPECT_EQ(search.hits()[0].before, "Ana: the zeppelin");
    EXPECT_EQ(search.speakers(), (QStringList{"Ana", "Bo"}));
}

TEST_F(KbSearchTest, ProjectAndSpeakerNarrowTheHits) {
    const QString weekly = "Weekly/" + kWeeklyRecord;
    const QString budget = "周会/" + kBudgetRecord;
    search.project = "周会";
    EXPECT_EQ(ids("预算评审"), (QStringList{budget + "/t/6", budget + "/t/0", budget + "/r/9",
                                            budget + "/r/5", budget + "/r/0"}));
    EXPECT_EQ(search.hits()[0].speaker, QStringLiteral("王芳"));
    EXPECT_EQ(search.speakers(), QStringList{"王芳"}); // only the files searched

    // The project must be cleared first: S2 speaks in the Weekly record, which the previous filter
    // leaves out.
    search.project.reset();
    search.speaker = "S2";
    EXPECT_EQ(ids("budget"), QStringList{weekly + "/t/11"}); // no lines of the records themselves
    search.speaker = "王芳";
    EXPECT_EQ(ids("市场"), QStringList{}); // a line without speaker is dropped
    search.speaker = "Ana";
    EXPECT_EQ(ids("release"), QStringList{weekly + "/t/7"});
}

// The first search fills the hits so that emptying them can be seen, and the spies are created
// after it so that they count the blank query alone. Hits are announced once over setQuery() and
// run() together, the searching state does not flicker, and the speakers found before stay listed.
TEST_F(KbSearchTest, ABlankQueryOnlyEmptiesTheHits) {
    ASSERT_FALSE(ids("budget").isEmpty());
    const QStringList speakers = search.speakers();
    QSignalSpy searching(&search, &KbSearch::searchingChanged);
    QSignalSpy hits(&search, &KbSearch::hitsChanged);
    search.setQuery(" \t ");
    EXPECT_FALSE(search.hasQuery());
    search.run(files, root(), now);
    EXPECT_TRUE(search.hits().empty());
    EXPECT_EQ(hits.count(), 1);
    EXPECT_EQ(searching.count(), 0);
    EXPECT_EQ(search.speakers(), speakers);
}

// The date comes from the Time line, not from the disk: all four files were modified yesterday,
// yet old.md drops out. With the present at 2025-03-12 12:00 the week starts at 2025-03-05 12:00,
// and cutoff.md, dated exactly then, is kept. Undated files pass any period, since nothing shows
// that they are old.
TEST_F(KbSearchTest, ThePeriodKeepsRecentAndUndatedFiles) {
    const QDateTime modified = now.addDays(-1);
    write("P/old.md", "- Time: " + now.addDays(-8).toString("yyyy-MM-dd HH:mm") + "\nkiwi\n",
          modified);
    write("P/recent.md", "- Time: " + now.addDays(-2).toString("yyyy-MM-dd HH:mm") + "\nkiwi\n",
          modified);
    write("P/cutoff.md", "- Time: " + now.addDays(-7).toString("yyyy-MM-dd HH:mm") + "\nkiwi\n",
          modified);
    write("P/undated.md", "kiwi\n", modified);
    files = {file("P", "old.md"), file("P", "recent.md"), file("P", "cutoff.md"),
             file("P", "undated.md")};
    search.period = KbSearch::Period::week;
    EXPECT_EQ(ids("kiwi"), (QStringList{"P/recent.md/r/1", "P/cutoff.md/r/1", "P/undated.md/r/0"}));
    search.period = KbSearch::Period::all;
    EXPECT_EQ(ids("kiwi").size(), 4);
}

TEST(KbSearchRules, DocumentDatesAndCutoffs) {
    const QDateTime stamp(QDate(2025, 3, 7), QTime(9, 5));
    // Twelve filler lines push the Time line to the thirteenth, just past the part that is
    // searched for a date. The name's stamp must then supply it, or there is none.
    QStringList thirteen(12, "text");
    thirteen << "- Time: 2020-01-01 10:00";
    struct Row {
        QStringList lines;
        QString name;
        std::optional<QDateTime> date;
    };
    // A Time line in the text is tried before the name. Of a range its start counts, a line that
    // does not parse is passed over for the next one, and a stamp with month 13 is no date.
    const Row rows[] = {
        {{"# T", "- 时间 / Time: 2025-03-07 09:05 – 2025-03-07 09:47"}, "x.md", stamp},
        {{"- Time: not a date", "- Time: 2025-03-07 09:05"},
         "x.md",
         stamp},                                   // the first that parses
        {thirteen, "2025-03-07 0905 t.md", stamp}, // line 13 is not read
        {thirteen, "notes.md", std::nullopt},
        {{"text"}, "2025-13-07 0905 t.md", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KbSearch::documentDate(row.lines, row.name), row.date) << row.name.toStdString();
    }
    // Week and month are 7 and 30 days back to the same time of day, but year means since January
    // 1 of the current year, not 365 days. No cutoff at all stands for all.
    const QDateTime now(QDate(2025, 3, 12), QTime(12, 0));
    EXPECT_EQ(KbSearch::cutoff(KbSearch::Period::all, now), std::nullopt);
    EXPECT_EQ(KbSearch::cutoff(KbSearch::Period::week, now), now.addDays(-7));
    EXPECT_EQ(KbSearch::cutoff(KbSearch::Period::month, now), now.addDays(-30));
    EXPECT_EQ(KbSearch::cutoff(KbSearch::Period::year, now),
              QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
}

TEST(KbSearchRules, TranscriptSpeakers) {
    // Both result lists have one entry for each line. A bold heading, with or without a time,
    // names the speaker of the lines below it, so "one" and "> eins" are Ana's. The heading
    // itself, empty lines and a # heading have none, and the generic 发言 and Speech headings end
    // Ana's part without naming anybody.
    const auto markdown = KbSearch::transcriptSpeakers(
        {"# T · 转写 / Transcript", "- Time: x", "**Ana** · 09:05:12  ", "one", "> eins", "",
         "**发言**", "two", "**Speech** · 09:06:00", "three", "**Bo**", "four", "# heading"});
    const std::vector<std::optional<QString>> speakers = {
        std::nullopt, std::nullopt, std::nullopt, "Ana",        "Ana", std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Bo",  std::nullopt};
    EXPECT_EQ(markdown.speakers, speakers);
    EXPECT_EQ(markdown.headers, (std::vector<bool>{false, false, true, false, false, false, true,
                                                   false, true, false, true, false, false}));

    // Without bold headings a line names its own speaker before a colon and a blank. Not
    // everything there is a name: a translation line with an arrow, a text holding a web address,
    // more than 24 characters and an empty name all give none.
    const auto plain = KbSearch::transcriptSpeakers(
        {"Ana: hello", "  → hallo: welt", "no speaker here", "see http://x: y",
         "a name far longer than twenty four characters: text", ": empty"});
    EXPECT_EQ(plain.speakers,
              (std::vector<std::optional<QString>>{"Ana", std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt, std::nullopt}));
    EXPECT_TRUE(std::ranges::none_of(plain.headers, [](bool h) { return h; }));
    EXPECT_TRUE(KbSearch::transcriptSpeakers({}).speakers.empty());
}

TEST(KbSearchRules, HighlightMarksEveryOccurrence) {
    using Span = KbSearch::Span;
    // A span is the start and length in the text as shown, not in its folded form: the second word
    // starts at 6 + 8 = 14. The decomposed word counts 8, six letters and two combining marks.
    // Occurrences do not overlap, so "aa" is marked twice in "aaaa", not three times.
    EXPECT_EQ(KbSearch::highlight("Résumé of the RESUME", "resume"),
              (std::vector<Span>{{0, 6}, {14, 6}}));
    // Decomposed accents are part of the occurrence.
    EXPECT_EQ(KbSearch::highlight("a re\u0301sume\u0301!", "résumé"), (std::vector<Span>{{2, 8}}));
    EXPECT_EQ(KbSearch::highlight("aaaa", "aa"), (std::vector<Span>{{0, 2}, {2, 2}}));
    EXPECT_TRUE(KbSearch::highlight("text", " ").empty());
}

TEST_F(KbSearchTest, FilesAreCheckedAgainOnlyAfterAChangeNotice) {
    const QDateTime first = now.addDays(-1);
    write("P/a.md", "apple\n", first);
    // b.md is listed before it exists: a missing file gives no hits and does not stop the search
    // of the others.
    files = {file("P", "a.md"), file("P", "b.md")};
    ASSERT_EQ(ids("apple"), QStringList{"P/a.md/r/0"});

    // Until the knowledge base announces a change, what was read stands: a new text, a file
    // that was missing and a file's deletion are all unseen.
    write("P/a.md", "grape\n", first.addSecs(1));
    write("P/b.md", "apple\n", first);
    EXPECT_EQ(ids("apple"), QStringList{"P/a.md/r/0"});
    search.filesChanged();
    // Both changes show up at once after the notice: a.md now holds grape, so apple is found in
    // b.md alone.
    EXPECT_EQ(ids("apple"), QStringList{"P/b.md/r/0"});
    EXPECT_EQ(ids("grape"), QStringList{"P/a.md/r/0"});
    ASSERT_TRUE(QFile::remove(root() + "/P/b.md"));
    EXPECT_EQ(ids("apple"), QStringList{"P/b.md/r/0"});
    search.filesChanged();
    EXPECT_EQ(ids("apple"), QStringList{});

    // The same time and size after a notice: the parsed copy stands, though the bytes differ.
    write("P/a.md", "lemon\n", first.addSecs(1));
    search.filesChanged();
    EXPECT_EQ(ids("grape"), QStringList{"P/a.md/r/0"});

    // Written again meanwhile, first caught cut short in a character, then whole within the
    // same second: its new size has it read again at the next check.
    writeBytes("P/a.md", "x\ncherry \xE6\x9C", first.addSecs(2));
    search.filesChanged();
    EXPECT_EQ(ids("cherry"), QStringList{"P/a.md/r/1"});
    EXPECT_EQ(ids("果"), QStringList{});
    write("P/a.md", "x\ncherry 果\n", first.addSecs(2));
    search.filesChanged();
    EXPECT_EQ(ids("果"), QStringList{"P/a.md/r/1"});
    EXPECT_EQ(ids("grape"), QStringList{});
}

// Read as the project's load reads them: a file saved in Latin-1 and one cut off inside a
// character, with replacement characters for what is not UTF-8.
TEST_F(KbSearchTest, FilesThatAreNotValidUtf8AreFoundByTheirValidText) {
    const QDateTime modified = now.addDays(-1);
    // E9 and E8 are single Latin-1 letters that would begin longer sequences in UTF-8. Each
    // becomes one replacement character, and the text around them keeps its lines and stays
    // searchable.
    writeBytes("P/latin1.md", "caf\xE9 cr\xE8me\nthe mooring mast\n", modified);
    writeBytes("P/cut.md", "the hangar doors\nbudget \xE6\x9C", modified);
    files = {file("P", "latin1.md"), file("P", "cut.md")};
    EXPECT_EQ(ids("mooring"), QStringList{"P/latin1.md/r/1"});
    EXPECT_EQ(ids("cr"), QStringList{"P/latin1.md/r/0"});
    ASSERT_EQ(search.hits().size(), 1u);
    EXPECT_EQ(search.hits()[0].text, QString::fromUtf8("caf\uFFFD cr\uFFFDme"));
    EXPECT_EQ(ids("hangar"), QStringList{"P/cut.md/r/0"});
    EXPECT_EQ(ids("budget"), QStringList{"P/cut.md/r/1"});
    // The two bytes left of the cut character give one replacement character together, not one
    // each.
    EXPECT_EQ(search.hits()[0].text, QString::fromUtf8("budget \uFFFD"));
}

TEST_F(KbSearchTest, AtMostThreeHundredHitsFromTheFilesScannedUntilThen) {
    const auto lines = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i) {
            text += "match\n";
        }
        return text;
    };
    const QDateTime modified = now.addDays(-1);
    write("P/2025-03-02 1000 newer.md", lines(100), modified);
    write("P/2025-03-01 1000 older.md", lines(250), modified);
    write("P/2025-03-03 1000 newest.md", lines(10), modified); // after the scan stopped
    // The order of this list is the order of the scan, and the test depends on it. newer gives 100
    // hits and older 250, which passes the limit, so newest is not opened although its date would
    // put it first.
    files = {file("P", "2025-03-02 1000 newer.md"), file("P", "2025-03-01 1000 older.md"),
             file("P", "2025-03-03 1000 newest.md")};
    const QStringList found = ids("match");
    ASSERT_EQ(found.size(), 300);
    EXPECT_EQ(found.front(), "P/2025-03-02 1000 newer.md/r/99");
    EXPECT_EQ(found[100], "P/2025-03-01 1000 older.md/r/249");
    EXPECT_EQ(found.back(), "P/2025-03-01 1000 older.md/r/50");
}

} // namespace
} // namespace corvela
