/*
 * Seeds an Engine's demo content at a fixed clock and checks what the rest of the engine then
 * shows: settings, knowledge-base files, captions, notes, meter and project answers. Each test
 * sets the clock and demoLanguage of a TempHome first, because the Engine is built from that
 * home's services. The argument list handed to seed() works like a command line, with the program
 * name first, and "-demoScreen" decides how much is seeded. Expected dates, such as 2026-12-14 for
 * the beta feedback, are counted from kNow.
 */
#include "session/Engine.h"

#include "audio/LevelMeter.h"
#include "recognition/CaptionModel.h"
#include "session/live/AudioControl.h"
#include "session/live/SessionLoops.h"
#include "settings/Settings.h"

#include "QtTestFiles.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvela::test {

namespace {

// Noon in UTC: the sample records' dates are the same in every time zone of the test hosts.
const auto kNow =
    QDateTime(QDate(2026, 12, 19), QTime(12, 0), QTimeZone::utc()).toStdSysMilliseconds();

bool hasProject(Engine& engine, const std::string& name) {
    const auto projects = engine.knowledge().kb()->projects();
    return std::ranges::any_of(
        projects, [&](const pelnor::KbProject& project) { return project.name == name; });
}

// Reads the file from disk under the knowledge-base root, so a check with it covers what seeding
// really wrote and where.
QString fileText(Engine& engine, const QString& project, const QString& name) {
    return pelnor::test::readText(engine.knowledge().kbRoot() + u'/' + project + u'/' + name);
}

// GoogleTest makes a new fixture for every test, so no seeded file or setting carries over from
// one to the next. A test that needs another demo language changes it before it builds its Engine,
// and that Engine, a local of the test body, is gone before `home` is.
class DemoSeedingTest : public ::testing::Test {
protected:
    DemoSeedingTest() {
        home.clock->set(kNow);
        home.demoLanguage = QStringLiteral("en");
    }
    TempHome home;
};

} // namespace

TEST_F(DemoSeedingTest, TheEnglishSessionScreenShowsTheWholeSampleMeeting) {
    Engine engine(home.services());
    // No "-demoScreen" is given, and the session screen is filled all the same. "-demo" and
    // "-demoTab" are each followed by their value, while "-demoStore" stands alone.
    engine.demo().seed(QStringLiteral("en"), {QStringLiteral("pelnor"), QStringLiteral("-demo"),
                                              QStringLiteral("en"), QStringLiteral("-demoTab"),
                                              QStringLiteral("3"), QStringLiteral("-demoStore")});

    Settings& settings = *engine.services().settings;
    EXPECT_EQ(settings.string(QStringLiteral("targetLanguage")), u"en");
    // The English sample is spoken in Chinese.
    EXPECT_EQ(engine.language(), u"zh-CN");
    EXPECT_EQ(settings.string(QStringLiteral("language")), u"zh-CN");
    EXPECT_EQ(settings.string(QStringLiteral("lastProject")), u"Product review");
    EXPECT_EQ(engine.knowledge().targetProject(), u"Product review");
    EXPECT_EQ(engine.demo().demoProjectCreated(), QStringLiteral("Product review"));
    for (const char* project : {"Product review", "Customer interviews", "Weekly sync"}) {
        EXPECT_TRUE(hasProject(engine, project)) << project;
    }
    EXPECT_TRUE(fileText(engine, "Product review", "Language support review.md")
                    .startsWith(u"# Language support review\n"));
    // Five days before the clock, at 09:30; the file name keeps the raw time.
    const QString beta = fileText(engine, "Product review", "2026-12-14 0930 Beta feedback.md");
    EXPECT_EQ(beta, QStringLiteral("# Beta feedback\n\n- 项目 / Project: Product review\n"
                                   "- 时间 / Time: 2026-12-14 09:30 – 2026-12-14 09:30\n\n"
                                   "## 笔记 / Notes\n\n"
                                   "- Battery life is the top complaint; recognition releases the "
                                   "microphone when paused.\n"));

    const CaptionModel& captions = engine.captions().captions();
    // The loop below looks up a speaker and a translation by caption id with at(), so a caption
    // that lacks either cannot pass unnoticed.
    ASSERT_EQ(captions.archive.size(), 6u);
    std::vector<int> speakers;
    for (const auto& [id, text] : captions.archive) {
        speakers.push_back(captions.speakers.at(id));
        EXPECT_FALSE(captions.translations.at(id).isEmpty()) << text.toStdString();
    }
    EXPECT_EQ(speakers, (std::vector<int>{1, 1, 2, 1, 1, 2}));
    EXPECT_TRUE(captions.partialActive);
    EXPECT_EQ(captions.lines.back().text, u"下一项是 Mac 版定价…");
    // "-demoStore": the speakers carry names in the language spoken.
    EXPECT_EQ(captions.speakerName(1), u"林晓");

    EXPECT_TRUE(engine.notesMarkdown().startsWith(u"## Key points\n"));
    EXPECT_EQ(engine.notes().questionsList().size(), 2);
    const auto& items = engine.notes().qaItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 1u);
    EXPECT_EQ(items[1].id, 2u);
    EXPECT_EQ(items[0].status, "answered");
    ASSERT_EQ(items[0].sources.size(), 1u);
    EXPECT_EQ(items[0].sources[0].heading, "Language support");
    EXPECT_EQ(items[0].sources[0].score, 0.82);
    // Counted in UTF-16 units after conversion from UTF-8, not in bytes.
    EXPECT_EQ(QString::fromStdString(items[0].sources[0].text).size(), 80);
    EXPECT_TRUE(items[1].sources.empty());

    EXPECT_EQ(engine.kbLiveChunks(), 3u);
    EXPECT_EQ(engine.audio().meter().levels().size(), 60);
    EXPECT_TRUE(engine.eventActive());
    // 1320 seconds are 22 minutes: with the clock at 12:00 UTC the meeting began at 11:38.
    EXPECT_EQ(engine.session().meetingStart(), home.clock->wall() - std::chrono::seconds(1320));
    // "-demoTab 3" arrives as tab 2, one less than the argument.
    EXPECT_EQ(engine.session().workspaceTab(), 2);
    EXPECT_TRUE(engine.translateEnabled());
    EXPECT_TRUE(settings.boolean(QStringLiteral("translateEnabled")));
    EXPECT_TRUE(engine.aiAvailable());
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[demo] seeded en")));
}

// The reader, the exports and the record list's durations take a record's time from its time
// line: every sample record must give its own moments there, not the time it was opened at.
TEST_F(DemoSeedingTest, TheSampleRecordsReadBackWithTheirOwnTimes) {
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        // A home of its own for each language, so the second seeding does not find the first one's
        // projects. The fixture's `home` stays unused here.
        TempHome fresh;
        fresh.clock->set(kNow);
        fresh.demoLanguage = language;
        Engine engine(fresh.services());
        engine.demo().seed(language, {QStringLiteral("pelnor"), QStringLiteral("-demoScreen"),
                                      QStringLiteral("main")});
        // Opened an hour after seeding: a time taken from the clock would show.
        fresh.clock->advance(std::chrono::hours(1));
        const QString project =
            language == u"en" ? QStringLiteral("Product review") : QStringLiteral("产品评审");
        const QString script = language == u"en"
                                   ? QStringLiteral("2026-10-24 1500 Language support review.md")
                                   : QStringLiteral("2026-10-24 1500 语言支持评审.md");
        const QString beta = language == u"en" ? QStringLiteral("2026-12-14 0930 Beta feedback.md")
                                               : QStringLiteral("2026-12-14 0930 测试版反馈.md");
        // In local time, as the time line gives it.
        const struct {
            QString name;
            std::string start;
            std::string end;
        } cases[] = {
            {script, "2026-10-24 15:00", "2026-10-24 15:40"},
            {beta, "2026-12-14 09:30", "2026-12-14 09:30"},
        };
        // The record's moments are turned back into local time before formatting, so "09:30" in
        // the time line matches in whatever time zone the test runs.
        const auto local = [](const QDateTime& moment) {
            return moment.toLocalTime().toString(u"yyyy-MM-dd HH:mm").toStdString();
        };
        for (const auto& want : cases) {
            const TranscriptRecord record = engine.loadRecord(
                {.name = want.name.toStdString(), .project = project.toStdString()});
            EXPECT_EQ(local(record.start), want.start) << want.name.toStdString();
            EXPECT_EQ(local(record.end), want.end) << want.name.toStdString();
        }
    }
}

// The demo captures no audio: the meter's ticks leave the seeded bars as they are.
TEST_F(DemoSeedingTest, TheSeededMeterStaysWhileTheMeterTicks) {
    Engine engine(home.services());
    engine.demo().seed(QStringLiteral("en"),
                       {QStringLiteral("pelnor"), QStringLiteral("-demo"), QStringLiteral("en")});
    const QList<float> seeded = engine.audio().meter().levels();
    ASSERT_EQ(seeded.size(), 60);
    // One bar above 0.5 shows that the seeded meter is not silent. With all bars at zero, the
    // comparison at the end would hold even if the ticks had reset them.
    ASSERT_TRUE(std::ranges::any_of(seeded, [](float level) { return level > 0.5f; }));
    engine.loops().startPeriodicTasks();
    for (int tick = 0; tick < 3; ++tick) {
        // One levels interval per round makes the meter's task due; the five event-loop turns let
        // it run, along with work it queues for a later turn.
        home.clock->advance(SessionLoops::kLevelsInterval);
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
    }
    EXPECT_EQ(engine.audio().meter().levels(), seeded);
    engine.loops().stopPeriodicTasks();
}

// Names the settings screen with "-demoScreen", so projects and settings are seeded, but captions,
// the running event and the "[demo] seeded" log line are not.
TEST_F(DemoSeedingTest, AnotherScreenSeedsOnlySettingsAndTheKnowledgeBase) {
    home.demoLanguage = QStringLiteral("zh");
    Engine engine(home.services());
    engine.demo().seed(QStringLiteral("zh"),
                       {QStringLiteral("pelnor"), QStringLiteral("-demo"),
                        QStringLiteral("-demoScreen"), QStringLiteral("settings"),
                        QStringLiteral("-demoStore")});
    // Still the default of a first launch, as no sample meeting is seeded to bring its spoken
    // language.
    EXPECT_EQ(engine.language(), u"en-US");
    EXPECT_TRUE(hasProject(engine, "产品评审"));
    EXPECT_TRUE(hasProject(engine, "客户访谈"));
    EXPECT_TRUE(engine.captions().captions().archive.empty());
    EXPECT_FALSE(engine.eventActive());
    // "-demoStore" on another screen switches translation on all the same.
    EXPECT_TRUE(engine.translateEnabled());
    EXPECT_TRUE(home.logLines(QStringLiteral("[demo] seeded")).isEmpty());
}

// Seeds once, adds two empty projects, then seeds again through a second DemoSeeding over the same
// engine parts. The new object has no memory of the first run, so it must find out from the
// knowledge base that the sample project exists already.
TEST_F(DemoSeedingTest, SeedingAgainKeepsTheProjectAndDeletesAtMostOneEmptyProject) {
    Engine engine(home.services());
    const QStringList main = {QStringLiteral("pelnor"), QStringLiteral("-demoScreen"),
                              QStringLiteral("main")};
    engine.demo().seed(QStringLiteral("en"), main);
    auto& kb = *engine.knowledge().kb();
    ASSERT_TRUE(kb.create_project("Empty one"));
    ASSERT_TRUE(kb.create_project("Empty two"));
    // Counted with both empty projects in place, through a reference that is read again after the
    // second seeding, so both counts come from the same knowledge base.
    const std::size_t before = kb.projects().size();

    DemoSeeding again(engine.services(), {.audio = engine.audio(),
                                          .captions = engine.captions(),
                                          .notes = engine.notes(),
                                          .recognizer = engine.recognizer(),
                                          .knowledge = engine.knowledge(),
                                          .session = engine.session(),
                                          .records = engine.records(),
                                          .translation = engine.translation(),
                                          .ai = engine.ai()});
    again.seed(QStringLiteral("en"), main);
    EXPECT_FALSE(again.demoProjectCreated()) << "the project was there already";
    EXPECT_TRUE(hasProject(engine, "Product review"));
    // One project fewer, although two were empty: five projects, for example, would become four.
    EXPECT_EQ(kb.projects().size(), before - 1);
    // Two booleans that differ mean exactly one of the empty projects is left; which one is not
    // fixed.
    EXPECT_NE(hasProject(engine, "Empty one"), hasProject(engine, "Empty two"));
    EXPECT_FALSE(fileText(engine, "Product review", "Language support review.md").isEmpty());
}

TEST_F(DemoSeedingTest, TheProjectsAnswersAreTheSamplesCitingItsNewestRecord) {
    Engine engine(home.services());
    engine.demo().seed(
        QStringLiteral("en"),
        {QStringLiteral("pelnor"), QStringLiteral("-demoScreen"), QStringLiteral("main")});
    // Nobody asked anything in this run: in demo mode the answers loaded for the project are the
    // samples.
    const auto answers = engine.asking().loadProjectAnswers(QStringLiteral("Product review"));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].question, u"Did we decide to launch with Japanese captions?");
    EXPECT_EQ(answers[1].question, u"What is still open before the launch?");
    EXPECT_NE(answers[0].id, answers[1].id);
    for (const ProjectAnswer& answer : answers) {
        EXPECT_TRUE(answer.fromKb);
        EXPECT_FALSE(answer.none);
        EXPECT_FALSE(answer.failure);
        EXPECT_FALSE(answer.id.isNull());
    }
    const QDateTime now = QDateTime::fromStdTimePoint(kNow);
    // 2400 seconds before noon is 11:20 UTC, and the second answer follows 120 seconds later, at
    // 11:22.
    EXPECT_EQ(answers[0].date, now.addSecs(-2400));
    EXPECT_EQ(answers[1].date, answers[0].date.addSecs(120));
    ASSERT_EQ(answers[0].sources.size(), 1);
    EXPECT_EQ(answers[0].sources[0],
              (ProjectAnswer::Source{"Product review", "2026-10-24 1500 Language support review.md",
                                     "Japanese and Korean recognition confirmed on device"}));
    // The newest dated record of the project: today's sample, not the script's October one.
    ASSERT_EQ(answers[1].sources.size(), 2);
    EXPECT_EQ(answers[1].sources[0].file, u"2026-12-19 1030 Pricing discussion.md");
    EXPECT_EQ(answers[1].sources[1].file, u"2026-10-24 1500 Language support review.md");
    EXPECT_TRUE(answers[1].answer.contains(u"**Mac pricing**"));
    EXPECT_TRUE(answers[1].answer.contains(u"[2]"));

    // Nothing is written beside the project's records in demo mode.
    engine.asking().saveProjectAnswers(answers, QStringLiteral("Product review"));
    // FullDiskFiles finds the saved questions at the same place inside a project, so this path is
    // where an ordinary save would put them.
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() +
                               QStringLiteral("/Product review/transcripts/asked.json")));
}

} // namespace corvela::test
