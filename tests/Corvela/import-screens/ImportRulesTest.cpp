// The rules of the import sheet and its progress page, without a controller, and their list
// models under the model tester.

#include "import/screens/ImportChoices.h"
#include "import/screens/ImportProgressPage.h"
#include "import/screens/ImportSheet.h"
#include "import/screens/ImportStepRows.h"
#include "languages/L10n.h"

#include <QAbstractItemModelTester>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Kind = ImportPipeline::Stage::Kind;
using Line = ImportPipeline::Line;
using Notes = ImportPipeline::Notes;
using Page = ImportProgressPage;

// The language is shared by the whole process and some tests switch it to Chinese. Setting English
// before and after each test keeps the expected texts independent of the order in which they run.
class ImportRules : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLang("en"); }
    void TearDown() override { L10n::setLang("en"); }
};

TEST_F(ImportRules, TheRecognitionDetailFollowsTheStepState) {
    // State 2 gives the totals, state 1 the progress and state 0 nothing, whatever the other
    // values are. No known speaker still counts as one. In the progress, 3723 s reads 1:02:03; a
    // remaining time of 61 s rounds up to 2 min and 0.4 s to 1 s, while 0.0 is left out just like
    // a missing one. The line count appears only above zero.
    struct Case {
        int state;
        double recognized, duration;
        std::optional<double> eta;
        int lines, names;
        QString expected;
    } cases[] = {
        {2, 90, 90, std::nullopt, 12, 0, "12 lines, 1 speaker"},
        {2, 90, 90, std::nullopt, 12, 1, "12 lines, 1 speaker"},
        {2, 90, 90, std::nullopt, 12, 3, "12 lines, 3 speakers"},
        {2, 5, 5, std::nullopt, 1, 1, "1 line, 1 speaker"},
        {2, 5, 5, std::nullopt, 1, 2, "1 line, 2 speakers"},
        {1, 65, 3723, std::nullopt, 0, 0, "1:05 / 1:02:03"},
        {1, 65, 245, 0.0, 0, 0, "1:05 / 4:05"},
        {1, 65, 245, 61.0, 0, 0, "1:05 / 4:05 · about 2 min left"},
        {1, 65, 245, 0.4, 4, 0, "1:05 / 4:05 · about 1 s left · 4 lines"},
        {1, 65, 245, std::nullopt, 4, 0, "1:05 / 4:05 · 4 lines"},
        {1, 65, 245, std::nullopt, 1, 0, "1:05 / 4:05 · 1 line"},
        {0, 0, 245, 10.0, 4, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            Page::recognitionDetail(c.state, c.recognized, c.duration, c.eta, c.lines, c.names)
                .toStdString(),
            c.expected.toStdString());
    }
    // The Chinese texts have their own word order and punctuation, so they are checked apart from
    // the table. TearDown restores English.
    L10n::setLang("zh");
    EXPECT_EQ(Page::recognitionDetail(2, 1, 1, std::nullopt, 3, 2), "3 句，2 位说话人");
    EXPECT_EQ(Page::recognitionDetail(1, 1, 2, 30.0, 3, 0), "0:01 / 0:02 · 预计还需 30 秒 · 3 句");
}

TEST_F(ImportRules, PreviewLinesAreTheLastThreeWithTheirSpeakers) {
    // Only speaker 1 has a name: speaker 3 falls back to "S3: ", and a line without a speaker gets
    // no prefix at all.
    const QMap<int, QString> names{{1, "Ann"}};
    EXPECT_EQ(Page::speakerPrefix(Line{.text = "x"}, names), "");
    EXPECT_EQ(Page::speakerPrefix(Line{.text = "x", .speaker = 1}, names), "Ann: ");
    EXPECT_EQ(Page::speakerPrefix(Line{.text = "x", .speaker = 3}, names), "S3: ");

    // Fewer than three lines are all shown, in their order.
    std::vector<Line> lines{{.id = 1, .text = "one", .speaker = 1}, {.id = 2, .text = "two"}};
    EXPECT_EQ(Page::lastLines(lines, names), (QStringList{"Ann: one", "two"}));
    lines.clear();
    // Ten lines by the unnamed speaker 2 leave the last three, 8 to 10, oldest first.
    for (int i = 1; i <= 10; ++i) {
        lines.push_back({.id = i, .text = QString::number(i), .speaker = 2});
    }
    EXPECT_EQ(Page::lastLines(lines, names), (QStringList{"S2: 8", "S2: 9", "S2: 10"}));
    EXPECT_TRUE(Page::lastLines({}, names).isEmpty());
}

TEST_F(ImportRules, NotesShowTheirLengthAndTheirEnd) {
    // While there is no text yet, the given wording is shown instead of a length.
    EXPECT_EQ(Page::notesDetail("", Wording::value("Writing notes…")), "Writing notes…");
    // Characters, not UTF-16 units: an emoji outside the basic plane counts once.
    EXPECT_EQ(Page::notesDetail(QString::fromUtf8("ab\xF0\x9F\x98\x80"), Wording::value("x")),
              "about 3 characters");
    // Of 400 characters the last 300 stay, which here are exactly the "b"s; a shorter text comes
    // back whole.
    const QString long_ = QString(100, u'a') + QString(300, u'b');
    EXPECT_EQ(Page::notesTail(long_), QString(300, u'b'));
    EXPECT_EQ(Page::notesTail("short"), "short");
    // The cut never splits a character in two.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // One "x" and 300 emoji are 301 characters but 601 UTF-16 units. The tail counts characters,
    // so only the "x" goes and 600 units remain; a limit of 300 units would keep just 150 emoji.
    QString mixed = "x";
    for (int i = 0; i < 300; ++i) {
        mixed += emoji;
    }
    EXPECT_EQ(Page::notesTail(mixed), mixed.mid(1));
}

TEST_F(ImportRules, TheClosingLineSaysHowTheRunEnded) {
    // The seconds are shown whole: 65.4 reads 1:05.
    EXPECT_EQ(Page::closingTextOf(ImportPipeline::Stage::of(Kind::done), 65.4).text(),
              "Done in 1:05; you can close this");
    EXPECT_EQ(Page::closingTextOf(ImportPipeline::Stage::of(Kind::cancelled), 0).text(),
              "cancelled, nothing saved");
    // A failure closes with its own wording, without a duration.
    const auto failed = ImportPipeline::Stage::failed(Wording::value("disk full"));
    EXPECT_EQ(Page::closingTextOf(failed, 0).text(), "disk full");
    // A stage that is still running has no closing text.
    EXPECT_TRUE(Page::closingTextOf(ImportPipeline::Stage::of(Kind::notes), 0).isEmpty());
    L10n::setLang("zh");
    EXPECT_EQ(Page::closingTextOf(ImportPipeline::Stage::of(Kind::done), 3723).text(),
              "处理完成，用时 1:02:03，可以关闭了");
}

TEST_F(ImportRules, TheBlocksShownFollowTheOptionsOfTheRun) {
    // In a first run the configured engine decides: with notes off, neither notes nor Q&A appear
    // although both are asked for, and with an engine set both appear even when `ai` is false. Q&A
    // doesn't need the notes block, as the third case shows. In a run with `again` set it is `ai`
    // that decides on the notes: they appear with the engine off and `ai` true, and stay away with
    // an engine set and `ai` false.
    struct Case {
        ImportPipeline::Translation translation;
        Notes notes;
        bool makeNotes, makeQa, again, ai;
        QStringList expected;
    } cases[] = {
        {ImportPipeline::Translation::off,
         Notes::off(),
         true,
         true,
         false,
         true,
         {"transcribing", "saving"}},
        {ImportPipeline::Translation::onDevice,
         Notes::api("openai"),
         true,
         true,
         false,
         false,
         {"transcribing", "translating", "notes", "qa", "saving"}},
        {ImportPipeline::Translation::ai,
         Notes::onDevice(),
         false,
         true,
         false,
         true,
         {"transcribing", "translating", "qa", "saving"}},
        {ImportPipeline::Translation::off,
         Notes::onDevice(),
         true,
         false,
         false,
         true,
         {"transcribing", "notes", "saving"}},
        // A record recognized again: notes only with an engine at hand, never Q&A or filing.
        {ImportPipeline::Translation::off,
         Notes::off(),
         true,
         true,
         true,
         true,
         {"transcribing", "notes"}},
        {ImportPipeline::Translation::off,
         Notes::api("openai"),
         true,
         true,
         true,
         false,
         {"transcribing"}},
        {ImportPipeline::Translation::onDevice,
         Notes::off(),
         false,
         true,
         true,
         true,
         {"transcribing", "translating"}},
    };
    for (const Case& c : cases) {
        ImportPipeline::Config config;
        config.translation = c.translation;
        config.notes = c.notes;
        config.makeNotes = c.makeNotes;
        config.makeQa = c.makeQa;
        // The comparison includes the order of the blocks, not just which ones are there.
        EXPECT_EQ(Page::shownSteps(config, c.again, c.ai), c.expected)
            << c.expected.join(',').toStdString();
    }
}

TEST_F(ImportRules, TheSheetsLanguageAndEngineRules) {
    // A change of recognizer keeps a language the new one offers, else takes its first.
    EXPECT_EQ(ImportSheet::languageFor("en-US", {"", "en-US", "zh-CN"}), "en-US");
    // The empty entry stands for automatic detection and is a choice like the others, so it is
    // taken when it comes first. With nothing on offer the result is empty too.
    EXPECT_EQ(ImportSheet::languageFor("fr-FR", {"", "en-US"}), "");
    EXPECT_EQ(ImportSheet::languageFor("fr-FR", {"de-DE", "en-US"}), "de-DE");
    EXPECT_EQ(ImportSheet::languageFor("fr-FR", {}), "");

    // Chinese is compared by script, so the mainland region matches zh-Hans and Taiwan doesn't.
    // For English the region makes no difference.
    EXPECT_TRUE(ImportSheet::sameLanguageAs("zh-CN", "zh-Hans"));
    EXPECT_FALSE(ImportSheet::sameLanguageAs("zh-TW", "zh-Hans"));
    EXPECT_FALSE(ImportSheet::sameLanguageAs("", "zh-Hans")) << "automatic detection";
    EXPECT_FALSE(ImportSheet::sameLanguageAs("en-US", "zh-Hans"));
    EXPECT_TRUE(ImportSheet::sameLanguageAs("en-GB", "en"));

    // An engine already chosen wins over the second argument. Only when notes are off does that
    // argument count: a provider's name gives its API, while an empty name or "apple" gives the
    // on-device model.
    EXPECT_EQ(ImportSheet::effectiveEngine(Notes::api("deepseek"), "openai"),
              Notes::api("deepseek"));
    EXPECT_EQ(ImportSheet::effectiveEngine(Notes::off(), ""), Notes::onDevice());
    EXPECT_EQ(ImportSheet::effectiveEngine(Notes::off(), "apple"), Notes::onDevice());
    EXPECT_EQ(ImportSheet::effectiveEngine(Notes::off(), "openai"), Notes::api("openai"));
    EXPECT_EQ(ImportSheet::engineName(Notes::off()), "Off");
    EXPECT_EQ(ImportSheet::engineName(Notes::onDevice()), "On-device model");
    EXPECT_EQ(ImportSheet::engineName(Notes::api("openai")), "OpenAI");

    // Either of the first two flags is enough alone. The last two count only together.
    EXPECT_FALSE(ImportSheet::speakerModelAtHand(false, false, true, false));
    EXPECT_TRUE(ImportSheet::speakerModelAtHand(true, false, false, false));
    EXPECT_TRUE(ImportSheet::speakerModelAtHand(false, true, false, false));
    EXPECT_FALSE(ImportSheet::speakerModelAtHand(false, false, false, true))
        << "the Nemotron model only where the precise recognizer may run";
    EXPECT_TRUE(ImportSheet::speakerModelAtHand(false, false, true, true));

    // The three loops cover the stage kinds used here, so a new kind needs a place in one of them.
    // Probing still belongs to the options, as the run itself hasn't begun.
    for (const Kind kind : {Kind::idle, Kind::probing}) {
        EXPECT_EQ(ImportSheet::phaseOf(kind), "options");
    }
    for (const Kind kind :
         {Kind::transcribing, Kind::translating, Kind::notes, Kind::qa, Kind::saving}) {
        EXPECT_EQ(ImportSheet::phaseOf(kind), "running");
    }
    for (const Kind kind : {Kind::done, Kind::cancelled, Kind::failed}) {
        EXPECT_EQ(ImportSheet::phaseOf(kind), "finished");
    }
}

TEST_F(ImportRules, TheFileLineGivesTheDurationAndWhenItWasRecorded) {
    // Without a creation time the line ends after the duration, and a length of zero is still
    // shown.
    EXPECT_EQ(ImportSheet::fileLine(0, std::nullopt), "Duration 0:00");
    // Made in the system's own time zone, so the expected 9:30 holds on whichever machine the test
    // runs.
    const QDateTime created(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::systemTimeZone());
    EXPECT_EQ(ImportSheet::fileLine(245, created),
              "Duration 4:05 · recorded Mar 1, 2025 at 9:30 AM");
    // The same moment in Chinese uses the 24-hour clock with a leading zero.
    L10n::setLang("zh");
    EXPECT_EQ(ImportSheet::fileLine(245, created), "时长 4:05 · 录制于 2025年3月1日 09:30");
}

TEST_F(ImportRules, TheListModelsAnnounceOnlyWhatChanged) {
    ImportStepRows steps;
    // The tester watches the model's signals and checks its structure at each change, so the
    // setRows calls below also test how rows are announced.
    QAbstractItemModelTester stepsTester(&steps);
    ImportChoices choices;
    QAbstractItemModelTester choicesTester(&choices);

    steps.setRows({{"transcribing", "Recognition", 1, "0:01 / 0:10"}, {"saving", "Filed", 0, ""}});
    int changed = 0;
    // Connected after the first fill, so only the second setRows is counted.
    QObject::connect(&steps, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    // Against the first fill, "transcribing" has a new state and detail, "notes" is new between
    // the two, and "saving" is the same. That must give one dataChanged: the new row is announced
    // as an insertion, and the unchanged one not at all.
    steps.setRows({{"transcribing", "Recognition", 2, "3 lines, 1 speakers"},
                   {"notes", "Notes", 1, ""},
                   {"saving", "Filed", 0, ""}});
    // Fatal, since the checks below read rows by index.
    ASSERT_EQ(steps.rowCount(), 3);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(steps.data(steps.index(0), ImportStepRows::StateRole), 2);
    EXPECT_EQ(steps.data(steps.index(1), ImportStepRows::StepRole), "notes");
    // Views bind to the role by this name, so renaming it breaks them without a compile error.
    EXPECT_EQ(steps.roleNames().value(ImportStepRows::StateRole), "stepState");

    choices.setChoices({{"off", "Off"}, {"apple", "On-device"}});
    EXPECT_EQ(choices.indexOf("apple"), 1);
    EXPECT_EQ(choices.indexOf("ai"), -1);
    // The same ids with new labels, as after a change of language, and one more at the end: the
    // labels must be replaced and the new id found.
    choices.setChoices({{"off", "关闭"}, {"apple", "本机"}, {"ai", "AI"}});
    EXPECT_EQ(choices.data(choices.index(0), ImportChoices::LabelRole), "关闭");
    EXPECT_EQ(choices.indexOf("ai"), 2);
}

} // namespace
} // namespace corvela
