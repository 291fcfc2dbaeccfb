/*
 * Writes small records into a temporary folder, runs KbSearch over them and reads the hits through
 * SearchHitsModel. The model is built on the search object and follows it: setQuery() sets the
 * words, run() is given the records and the root folder, and the rows and header are checked right
 * after it returns, without waiting. The language is set to English first, because the header and
 * place names are compared as English text.
 */
#include "library/screens/SearchHitsModel.h"

#include "TempDir.h"
#include "languages/L10n.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using Role = SearchHitsModel::Role;

// The notes give 61 hits and the transcript one, so the header counts 62 while the rows stop at
// 60.
TEST(SearchHitsModel, ShowsTheFirstSixtyHitsAndCountsThemAll) {
    L10n::setLang("en");
    pelnor::test::TempDir dir;
    const QString root = QString::fromStdString(dir.path().string());
    QDir().mkpath(root + "/P/transcripts");
    QString lines;
    for (int i = 0; i < 61; ++i) {
        lines += "the <b>kiwi</b> line\n";
    }
    QFile record(root + "/P/2025-03-07 0905 Fruit.md");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(lines.toUtf8());
    // Closing flushes the buffered text to disk, where the search will read it.
    record.close();
    QFile transcript(root + "/P/transcripts/2025-03-07 0905 Fruit 转写.md");
    ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
    // The bold name above the line supplies the hit's speaker. "KIWI" is in capitals to show that
    // matching ignores case while the text keeps its own spelling.
    transcript.write("# Fruit · 转写 / Transcript\n\n**Ana** · 09:05:10  \nA KIWI & more.\n");
    transcript.close();

    KbSearch search;
    SearchHitsModel model(search);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    search.setQuery("kiwi");
    search.run({{.name = "2025-03-07 0905 Fruit.md", .project = "P"}}, root,
               QDateTime::currentDateTime());

    EXPECT_EQ(model.header(), QStringLiteral("62 places in the notes and transcripts"));
    ASSERT_EQ(model.rowCount(), 60);
    // The transcript's hit comes ahead of the notes' hits, so the cut at sixty drops lines of the
    // notes.
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, Role::TitleRole), QStringLiteral("Fruit"));
    EXPECT_EQ(model.data(first, Role::SpeakerRole), QStringLiteral("Ana"));
    EXPECT_EQ(model.data(first, Role::PlaceRole), QStringLiteral("transcript"));
    // The hit's own markup stays text; only the occurrence is marked.
    EXPECT_EQ(model.data(first, Role::MarkedTextRole),
              QStringLiteral(
                  "A <b><span style=\"background-color:#59ffff00\">KIWI</span></b> &amp; more."));
    // The notes' own <b> tags are escaped, so a rich-text view shows them as characters; only the
    // tags the model adds around the match take effect.
    EXPECT_EQ(
        model.data(model.index(1), Role::MarkedTextRole),
        QStringLiteral("the &lt;b&gt;<b><span "
                       "style=\"background-color:#59ffff00\">kiwi</span></b>&lt;/b&gt; line"));
    EXPECT_EQ(model.data(model.index(1), Role::PlaceRole), QStringLiteral("notes"));
    // Names count from zero, so row 59 is the last of the sixty.
    EXPECT_EQ(model.data(model.index(59), Role::ObjectNameRole), QStringLiteral("hit-59"));

    // One hit is counted in the singular.
    search.setQuery("more");
    // "more" stands only in the transcript, so exactly one hit is left.
    search.run({{.name = "2025-03-07 0905 Fruit.md", .project = "P"}}, root,
               QDateTime::currentDateTime());
    EXPECT_EQ(model.header(), QStringLiteral("1 place in the notes and transcripts"));

    search.setQuery(" ");
    // A blank query clears the earlier hits, and the header uses the plural for zero.
    search.run({}, root, QDateTime::currentDateTime());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.header(), QStringLiteral("0 places in the notes and transcripts"));
}

TEST(SearchHitsModel, ANotesLineShowsWithoutItsMarkdownMarker) {
    L10n::setLang("en");
    pelnor::test::TempDir dir;
    const QString root = QString::fromStdString(dir.path().string());
    QDir().mkpath(root + "/P");
    // A marker counts only when a space follows it: "- the" loses its dash, while "-kiwi-" and
    // "**kiwi**" stay whole. The checkbox goes together with its bullet.
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"- the kiwi ships", "the kiwi ships"},
        {"  * [x] kiwi ordered", "kiwi ordered"},
        {"2. kiwi second", "kiwi second"},
        {"## Kiwi plans", "Kiwi plans"},
        {"> kiwi quoted", "kiwi quoted"},
        {"**kiwi** stays bold", "**kiwi** stays bold"}, // emphasis, not a list item
        {"-kiwi- dashes", "-kiwi- dashes"},
    };
    // All the lines go into one record and each contains the word, so every case yields one hit.
    QByteArray text;
    for (const auto& c : cases) {
        text += QByteArray(c.line) + "\n";
    }
    QFile record(root + "/P/2025-03-07 0905 Fruit.md");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(text);
    record.close();

    KbSearch search;
    SearchHitsModel model(search);
    search.setQuery("kiwi");
    search.run({{.name = "2025-03-07 0905 Fruit.md", .project = "P"}}, root,
               QDateTime::currentDateTime());
    QStringList expected, shown, marked;
    for (const auto& c : cases) {
        expected << QString::fromUtf8(c.shown);
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        shown << model.data(model.index(row), Role::TextRole).toString();
        marked << model.data(model.index(row), Role::MarkedTextRole).toString();
    }
    // Both lists are sorted, so the comparison doesn't depend on the order of the hits.
    expected.sort();
    shown.sort();
    EXPECT_EQ(shown, expected);
    // The marked text starts at "the", so it too is built from the line without its marker.
    EXPECT_TRUE(marked.contains(
        QStringLiteral("the <b><span style=\"background-color:#59ffff00\">kiwi</span></b> ships")))
        << marked.join(u'\n').toStdString();
}

} // namespace
} // namespace corvela
