/*
 * Checks the models behind the transcript page, its side panel and the recording player, without
 * QML. Rows, copied text and source chips are tested through static functions on values made by
 * hand. The fixture then sets a page and a panel on one reader model, so what is picked, edited or
 * opened through one can be read from the shared model; a test that changes a file must reload the
 * document to see it. The player tests use a player of their own.
 */
#include "reader/screens/QuestionListModel.h"
#include "reader/screens/ReaderPanelModel.h"
#include "reader/screens/RecordingPlayer.h"
#include "reader/screens/TranscriptLinesModel.h"
#include "reader/screens/TranscriptPageModel.h"

#include "WaitUntil.h"
#include "WeeklyRecord.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace corvela {
namespace {

// Speaker and translation are optional because a missing one and an empty one are different
// inputs. The default text suits cases that look only at headings and times.
TranscriptRecord::Line line(double t, std::optional<QString> speaker, QString text = "x",
                            std::optional<QString> translation = std::nullopt) {
    TranscriptRecord::Line l;
    l.t = t;
    l.speaker = std::move(speaker);
    l.text = std::move(text);
    l.translation = std::move(translation);
    return l;
}

// A passage goes on while the speaker stays the same and the gap is at most 90 s. At 90.5 s a new
// one starts, and its time is cut to the second: 09:00:00 + 90.5 s reads 09:01:30.
TEST(TranscriptRowsTest, PassagesHeadTheirFirstLineWithTheSpeakerAndTheClockTime) {
    const struct {
        const char* what;
        std::vector<TranscriptRecord::Line> lines;
        std::vector<bool> headings;
        std::vector<const char*> speakers;
        std::vector<const char*> times;
    } cases[] = {
        {"90 s apart keeps the passage",
         {line(0, "Ana"), line(90, "Ana")},
         {true, false},
         {"Ana", ""},
         {"09:00:00", ""}},
        {"90.5 s apart starts another",
         {line(0, "Ana"), line(90.5, "Ana")},
         {true, true},
         {"Ana", "Ana"},
         {"09:00:00", "09:01:30"}},
        {"lines without a speaker share one heading; a named line after them starts one",
         {line(5, std::nullopt), line(6, std::nullopt), line(7, "Bo")},
         {true, false, true},
         {"Speech", "", "Bo"},
         {"09:00:05", "", "09:00:07"}},
        {"a record without times shows none",
         {line(0, "Ana"), line(0, "Bo")},
         {true, true},
         {"Ana", "Bo"},
         {"", ""}},
    };
    // A time of 0 is not in itself a missing time: the first line reads 09:00:00 as long as
    // another line is later. When the record's lines all stand at 0, no time is shown.
    for (const auto& c : cases) {
        TranscriptRecord record;
        // The start is given in local time, so the expected clock times hold in whichever zone the
        // test runs.
        record.start = QDateTime(QDate(2025, 3, 7), QTime(9, 0), QTimeZone::LocalTime);
        record.lines = c.lines;
        const auto rows = TranscriptLinesModel::rowsOf(record, {}, -1, {});
        // Stops the test before the loop indexes the expected values by row.
        ASSERT_EQ(rows.size(), c.lines.size()) << c.what;
        for (std::size_t j = 0; j < rows.size(); ++j) {
            EXPECT_EQ(rows[j].heading, c.headings[j]) << c.what << " line " << j;
            EXPECT_EQ(rows[j].speaker, QString::fromUtf8(c.speakers[j])) << c.what << " " << j;
            EXPECT_EQ(rows[j].time, QString::fromUtf8(c.times[j])) << c.what << " " << j;
        }
    }
}

TEST(TranscriptRowsTest, HeadingsReadTheLocalClockAcrossMidnightAndAChangeOfSummerTime) {
    // Puts the process into Berlin time and, on leaving the test by whatever path, back into the
    // zone it had. `before` is initialized ahead of the constructor's body, so it still catches
    // the old value.
    struct Zone {
        const QByteArray before = qgetenv("TZ");
        Zone() {
            qputenv("TZ", "Europe/Berlin");
            // Changing the variable is not enough by itself: tzset makes the C library read it
            // again.
            tzset();
        }
        ~Zone() {
            // A null value means the variable was not set and must be removed again; an empty one
            // was set and is put back as empty.
            before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
            tzset();
        }
    } berlin;
    // Seconds are added to the instant, not to the wall clock. From 00:30 UTC, 1799 s is 00:59:59
    // UTC or 01:59:59 in Berlin, and one second more is 03:00:00; adding to the clock reading
    // would give 02:00:00, an hour that day skips.
    const auto times = [](const QDateTime& start, const std::vector<double>& at) {
        TranscriptRecord record;
        record.start = start;
        for (std::size_t i = 0; i < at.size(); ++i) {
            // Speakers alternate so that each line heads a passage of its own and carries a time.
            record.lines.push_back(line(at[i], i % 2 == 0 ? "Ana" : "Bo"));
        }
        QStringList texts;
        for (const TranscriptRow& row : TranscriptLinesModel::rowsOf(record, {}, -1, {})) {
            texts.push_back(row.time);
        }
        return texts;
    };
    // 22:59:30 UTC is 23:59:30 in Berlin in March.
    EXPECT_EQ(times(QDateTime(QDate(2025, 3, 7), QTime(22, 59, 30), QTimeZone::UTC), {1, 29.5, 31}),
              (QStringList{"23:59:31", "23:59:59", "00:00:01"}));
    // Berlin's clocks go from 02:00 to 03:00 at 01:00 UTC on 2025-03-30.
    EXPECT_EQ(
        times(QDateTime(QDate(2025, 3, 30), QTime(0, 30), QTimeZone::UTC), {1, 1799, 1800, 5400}),
        (QStringList{"01:30:01", "01:59:59", "03:00:00", "04:00:00"}));
}

// Text and translation are joined by a line feed only when both have something in them, so no copy
// starts or ends with a stray break. The speaker is left out.
TEST(TranscriptRowsTest, ACopiedLineLeavesOutWhatIsEmpty) {
    EXPECT_EQ(TranscriptPageModel::lineCopyText(line(0, "Ana", "", QString("y"))), "y");
    EXPECT_EQ(TranscriptPageModel::lineCopyText(line(0, "Ana", "a")), "a");
    EXPECT_EQ(TranscriptPageModel::lineCopyText(line(0, "Ana", "a", QString())), "a");
    EXPECT_EQ(TranscriptPageModel::lineCopyText(line(0, "Ana", "a", QString("b"))), "a\nb");
}

TEST(SourceChipTest, AChipNamesItsFileByTitleAndSaysWhetherItStillOpens) {
    // A source without project and file stands for the meeting itself.
    const RecordDocument::SourceRef meeting{.index = 1};
    const RecordDocument::SourceRef record{
        .index = 2, .project = "Weekly", .file = "2025-03-01 1000 Kickoff.MD"};
    // The chip is available although false is passed: that argument counts only for a source that
    // names a file.
    EXPECT_EQ(QuestionListModel::chipOf(meeting, false),
              (SourceChip{.index = 1,
                          .name = "this meeting",
                          .available = true,
                          .help = "Cites this meeting's own transcript"}));
    // The name drops the date, the time and the extension, in capitals here, while the help keeps
    // the full file name.
    EXPECT_EQ(QuestionListModel::chipOf(record, true),
              (SourceChip{.index = 2,
                          .name = "Kickoff",
                          .cited = true,
                          .available = true,
                          .help = "Open \"2025-03-01 1000 Kickoff.MD\""}));
    EXPECT_EQ(QuestionListModel::chipOf(record, false).help,
              "This file is no longer in the knowledge base");
}

// The transcript page and the side panel of the sample record, without QML.
class ReaderPageTest : public test::WeeklyRecord {
protected:
    void SetUp() override {
        WeeklyRecord::SetUp();
        page.setReader(&model);
        panel.setReader(&model);
    }
    // An empty file under this name is enough for the reader to report a recording, once the
    // document is reloaded. The assertion leaves only this helper, not the test that called it.
    void keepRecording() {
        QFile audio(folder + "transcripts/2025-03-07 0905 Weekly plan 录音.m4a");
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        model.loadDocument();
    }

    TranscriptPageModel page;
    ReaderPanelModel panel;
    // The testers watch the lists for the whole test and check that changes are signalled
    // consistently. They must be declared after `page` and `panel`, whose lists they take, and
    // they are attached before SetUp sets the reader, so the first filling is watched too.
    QAbstractItemModelTester linesTester{page.lines()};
    QAbstractItemModelTester outlineTester{panel.outline()};
    QAbstractItemModelTester questionsTester{panel.questions()};
};

TEST_F(ReaderPageTest, PickedLinesCopyInOrderWithTheirTranslationsAndPickingOffEmptiesThem) {
    // Picking starts with the given line already picked, so the toggle of 4 below takes it out
    // again.
    page.startPicking(4);
    EXPECT_TRUE(model.picking());
    EXPECT_TRUE(model.lineOpen()) << "the playback bar hides while picking";
    page.togglePicked(4);
    page.togglePicked(2);
    page.togglePicked(0);
    page.togglePicked(99);
    EXPECT_EQ(page.pickedText(), "Ana: We ship the release on Friday.\n  → 我们周五发布。\n"
                                 "Ana: Good, then marketing can start.");
    EXPECT_TRUE(page.lines()->rows()[2].picked);
    // Copying also ends the picking and empties it, which the checks below rely on.
    page.copyPicked();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Ana: We ship the release on Friday.\n  → 我们周五发布。\n"
              "Ana: Good, then marketing can start.");
    EXPECT_FALSE(model.picking());
    EXPECT_EQ(page.pickedCount(), 0);
    EXPECT_FALSE(model.lineOpen());

    // Turned on by the reader, picking starts with nothing picked.
    model.setPicking(true);
    EXPECT_EQ(page.pickedCount(), 0);
    page.tap(3);
    EXPECT_EQ(page.pickedCount(), 1) << "a click toggles while picking";
}

TEST_F(ReaderPageTest, AClickPlaysOnlyWithARecordingAndEditsInTheEditingMode) {
    EXPECT_FALSE(model.hasAudio());
    EXPECT_FALSE(page.linesTappable());
    // Made before the tap, since a spy counts only what is emitted after it exists.
    QSignalSpy played(&model, &RecordReaderModel::playRequested);
    page.tap(0);
    EXPECT_EQ(played.count(), 0);
    EXPECT_EQ(page.editingLine(), -1);

    // A kept recording without audio spans counts as spans with none: tappable, plays nothing.
    keepRecording();
    EXPECT_TRUE(model.hasAudio());
    EXPECT_TRUE(page.linesTappable());
    page.tap(0);
    EXPECT_EQ(played.count(), 0);

    // In the editing mode the same tap opens the line's editor where it would otherwise play.
    model.setEditingTranscript(true);
    page.tap(2);
    EXPECT_EQ(page.editingLine(), 2);
    EXPECT_TRUE(model.lineOpen());
    EXPECT_FALSE(page.hasMenu(2)) << "the edited line has no menu";
    EXPECT_TRUE(page.hasMenu(1));
    // Editing a line and picking each keep lineOpen true. Ending the edit removes one reason, and
    // the flag falls only when picking ends too.
    model.setPicking(true);
    page.endEditing();
    EXPECT_TRUE(model.lineOpen()) << "still picking";
    model.setPicking(false);
    EXPECT_FALSE(model.lineOpen());
}

TEST_F(ReaderPageTest, ATapInAHighlightedRunPlaysTheRunAndOutsideItTheLineAlone) {
    TranscriptRecord record = saved();
    // Gives the lines their ranges in the recording; without a span a tap has nothing to play.
    record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{.t = 0, .at = 0}};
    QFile json(folder + kJson);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write(record.toJson());
    json.close();
    // Also reloads the document, so the JSON written above is read along with the recording. It
    // has to come after the write.
    keepRecording();
    const auto& ranges = model.lineRanges();
    ASSERT_EQ(ranges.size(), 6u);

    QSignalSpy played(&model, &RecordReaderModel::playRequested);
    model.pickItem(40, {1, 2, 3});
    page.tap(2);
    page.tap(5);
    ASSERT_EQ(played.count(), 2);
    EXPECT_EQ(played[0][0].toDouble(), ranges[1]->lo);
    // The end is the later of the two lines' ends, as the last line of a run need not be the one
    // that ends last.
    EXPECT_EQ(played[0][1].toDouble(), std::max(ranges[1]->hi, ranges[3]->hi));
    EXPECT_EQ(played[1][0].toDouble(), ranges[5]->lo);
    EXPECT_EQ(played[1][1].toDouble(), ranges[5]->hi);
}

TEST_F(ReaderPageTest, TheSpeakerPromptIsOneAtATimeAndADismissalClosesOnlyItsOwn) {
    page.askSpeaker(4, false);
    page.askSpeaker(5, true);
    EXPECT_EQ(page.promptLine(), 5);
    EXPECT_TRUE(page.promptSingle());
    page.dismissPrompt(4, false);
    EXPECT_EQ(page.promptLine(), 5) << "the earlier prompt was replaced already";
    page.dismissPrompt(5, true);
    EXPECT_EQ(page.promptLine(), -1);
    page.askSpeaker(6, true);
    EXPECT_EQ(page.promptLine(), -1) << "no such line";
}

TEST_F(ReaderPageTest, TheOutlineAndQuestionsShowThePickAndTheOpenedAnswers) {
    const auto& outline = panel.outline()->rows();
    ASSERT_GE(outline.size(), 6u);
    EXPECT_TRUE(outline[0].isGroup);
    EXPECT_EQ(outline[0].text, "笔记 / Notes");
    EXPECT_TRUE(outline[1].isHeading);
    EXPECT_EQ(outline[3].level, 1);
    // A copy, so its id and lines stay as they were while picking updates the rows.
    const OutlineRow ship = outline[2];
    panel.pick(ship.id, ship.lines);
    EXPECT_TRUE(panel.outline()->rows()[2].selected);
    // The pick goes through the panel to the shared model, which highlights the entry's line.
    EXPECT_EQ(model.highlightedList(), QList<int>{0});

    const int asked = panel.questions()->rows()[0].id;
    EXPECT_EQ(panel.questions()->rows()[0].asked, "Asked at 09:05:00");
    EXPECT_EQ(panel.questions()->rows()[1].asked, "");
    panel.toggle(asked);
    EXPECT_TRUE(panel.questions()->rows()[0].expanded);
    EXPECT_FALSE(panel.questions()->rows()[1].expanded);
    // The rows are filled anew by the reload, so the opened answer has to be remembered outside
    // them.
    model.loadDocument();
    EXPECT_TRUE(panel.questions()->rows()[0].expanded) << "a reload keeps the answer open";
    panel.toggle(asked);
    EXPECT_FALSE(panel.questions()->rows()[0].expanded);
    // Outline entries and questions draw their ids from one set, so picking a question takes the
    // selection off the outline.
    panel.pick(asked, {});
    EXPECT_FALSE(panel.outline()->rows()[2].selected) << "one id names one entry";
}

TEST_F(ReaderPageTest, ASourceOpensOnceAsATabAndClosingTheShownTabShowsTheTranscript) {
    const auto sources = model.document()->questions[0].sources;
    ASSERT_EQ(sources.size(), 2u);
    // The copied plan is listed by the knowledge base once it is saved through it.
    ASSERT_FALSE(engine.saveKbDocument(savedText("plan.md"), folder + "plan.md", true));
    // The knowledge base lists a saved file some time after the save returns, so the test waits
    // until the source can be found.
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return model.resolveSource(sources[1]).has_value(); }));
    EXPECT_EQ(panel.questions()->rows()[0].sources[1].available, true);
    panel.openSource(0, 1);
    // Opening the same source again shows its tab and adds no second one.
    panel.openSource(0, 1);
    EXPECT_EQ(model.documentTitles(), QStringList{"plan"});
    // Documents count from 0; -1 stands for the transcript.
    EXPECT_EQ(model.tab(), 0);
    EXPECT_EQ(model.shownName(), "plan.md");
    panel.openSource(0, 0);
    EXPECT_EQ(model.tab(), -1) << "this meeting's own transcript";

    // The record itself, cited from its project, is the transcript too.
    model.openSource({.index = 3, .project = "Weekly", .file = kName});
    EXPECT_EQ(model.tab(), -1);
    EXPECT_EQ(model.documentTitles().size(), 1);
    model.openSource({.index = 4, .project = "Weekly", .file = "gone.md"});
    EXPECT_EQ(model.documentTitles().size(), 1) << "a file no longer there is ignored";

    ASSERT_TRUE(QDir(folder).mkpath("notes"));
    ASSERT_FALSE(engine.saveKbDocument("# B\n", folder + "notes/b.md", true));
    const RecordDocument::SourceRef b{.index = 5, .project = "Weekly", .file = "notes/b.md"};
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return model.resolveSource(b).has_value(); }));
    model.openSource(b);
    // Two tabs are open now, plan.md at 0 and b.md at 1. Closing 1 leaves 0 shown, and closing the
    // shown one goes back to the transcript.
    model.setTab(0);
    model.closeTab(1);
    EXPECT_EQ(model.tab(), 0) << "closing another tab keeps the one shown";
    model.closeTab(0);
    EXPECT_EQ(model.tab(), -1);
    EXPECT_TRUE(model.documentTitles().isEmpty());
}

// Title, text and whether copying is possible follow the side shown, outline or questions, not the
// record as a whole.
TEST_F(ReaderPageTest, ThePanelCopiesTheListShownAndOnlyWhenItHasEntries) {
    EXPECT_TRUE(panel.canCopy());
    EXPECT_EQ(panel.copyTitle(), "复制大纲 / Copy the outline");
    EXPECT_TRUE(model.panelText().startsWith("## 笔记 / Notes\n"))
        << model.panelText().toStdString();
    model.setSide("questions");
    EXPECT_EQ(panel.copyTitle(), "复制问题和回答 / Copy the questions and answers");
    EXPECT_TRUE(model.panelText().startsWith("### When do we ship?\n\nOn Friday."));

    // A record with an outline but no questions cannot copy its questions.
    QFile md(folder + kName);
    // Replaces the record with one that has a single note and no questions. The side is still
    // "questions" after the reload, so copying is refused until the outline is shown.
    ASSERT_TRUE(md.open(QIODevice::WriteOnly | QIODevice::Truncate));
    md.write("# Weekly plan\n\n## 笔记 / Notes\n\n- Ship on Friday\n");
    md.close();
    model.loadDocument();
    EXPECT_FALSE(panel.canCopy());
    model.setSide("outline");
    EXPECT_TRUE(panel.canCopy());
}

} // namespace
} // namespace corvela

namespace corvela {
namespace {

// Times are cut to whole seconds, so 59.9 reads 0:59. Hours appear from 3600 s on, and a negative
// time reads as zero. Speeds drop the zeros they do not need.
TEST(RecordingPlayerTest, TimesAndSpeedsReadAsTheBarShowsThem) {
    const std::pair<double, const char*> times[] = {
        {0, "0:00"}, {7, "0:07"}, {59.9, "0:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {-3, "0:00"}};
    for (const auto& [seconds, text] : times) {
        EXPECT_EQ(RecordingPlayer::timeText(seconds), text) << seconds;
    }
    QStringList rates;
    for (const double rate : RecordingPlayer::rates()) {
        rates.append(RecordingPlayer::rateText(rate));
    }
    EXPECT_EQ(rates, (QStringList{"0.75×", "1×", "1.25×", "1.5×", "2×"}));
}

TEST(RecordingPlayerTest, ARecordingThatCannotBeOpenedFailsAndRequestsDoNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath("broken 录音.m4a");
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a recording");
    broken.close();

    // Declared before the player, whose log function refers to it, so it outlives the player.
    QStringList logged;
    RecordingPlayer player;
    player.setLog([&](char level, const QString& message) {
        logged.append(QString(QChar::fromLatin1(level)) + u' ' + message);
    });
    player.setRate(1.5);
    player.load(file);
    // Loading goes on after load() returns. The failure comes through the event loop, so the next
    // check polls for up to 20 s.
    EXPECT_EQ(player.stateName(), "loading");
    QTRY_COMPARE_WITH_TIMEOUT(player.stateName(), QString("failed"), 20000);
    // The log names the file without its folder.
    EXPECT_TRUE(logged.contains("W [rec] cannot open broken 录音.m4a"))
        << logged.join('|').toStdString();
    // After a failed load, requests leave no trace: nothing plays and no passage stays set.
    player.play();
    player.playPassage(1, 2);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.hasRange());

    // Loading nothing clears the failure and the file, but not the speed chosen before the first
    // load.
    player.load(std::nullopt);
    EXPECT_EQ(player.stateName(), "none");
    EXPECT_EQ(player.rate(), 1.5) << "the speed survives every load";
}

} // namespace
} // namespace corvela
