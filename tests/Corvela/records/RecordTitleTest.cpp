/*
 * Checks how a meeting gets its title, from choosing the input to cleaning the answer. The first
 * tests call the steps of RecordTitle directly: sampling transcript lines, joining them with the
 * notes, building the system prompt and cleaning a reply. The later ones run the whole request as
 * a coroutine against a fake HTTP server with scripted replies, then look at the result, the
 * request bodies and the logged warnings. They create the application object first, because the
 * run is driven through the Qt event loop.
 */
#include "records/RecordTitle.h"

#include "FakeHttpServer.h"
#include "RecordsTestSupport.h"
#include "llm/LlmClient.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace corvela {
namespace {

QStringList numbered(int count, const QString& stem) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines.append(stem.arg(i));
    }
    return lines;
}

TEST(RecordTitleTest, TheSampleSpreadsTheUsefulLinesOverTheBudget) {
    // Four useful lines of thirty are too few: all thirty are used and 24 are taken, the
    // first and the last among them.
    QStringList lines = numbered(30, "l%1");
    for (int i : {3, 9, 15, 21}) {
        lines[i] = QString("a useful line number %1 of the meeting").arg(i);
    }
    const QStringList taken = RecordTitle::sampleTranscriptLines(lines, 3200).split('\n');
    ASSERT_EQ(taken.size(), 25); // 24 lines, each ending in a line feed
    EXPECT_EQ(taken.front(), "l1");
    EXPECT_EQ(taken[23], "l30");
    EXPECT_EQ(taken.back(), "");

    // Six useful lines: only they are used; a CJK line of six characters is useful.
    QStringList mixed = numbered(6, "this line %1 is long enough to count");
    // Both lines inserted below have five characters and are left out of the sample, whatever
    // their script.
    mixed.insert(2, "short");
    mixed.insert(3, QStringLiteral("预算和人员"));
    mixed[0] = QStringLiteral("预算和人员安排");
    EXPECT_EQ(RecordTitle::sampleTranscriptLines(mixed, 3200),
              QStringLiteral("预算和人员安排\nthis line 2 is long enough to count\n"
                             "this line 3 is long enough to count\nthis line 4 is long enough "
                             "to count\nthis line 5 is long enough to count\nthis line 6 is long "
                             "enough to count\n"));
    // No lines give an empty string, not a lone line feed. A single short line is still used,
    // because there are too few useful ones to choose from.
    EXPECT_EQ(RecordTitle::sampleTranscriptLines({}, 3200), "");
    EXPECT_EQ(RecordTitle::sampleTranscriptLines({"only"}, 3200), "only\n");
}

// The budget is divided among the taken lines, one character of each share goes to the line feed,
// and the limit is kept between 60 and 200. So 3200 / 24 is 133 and leaves 132; 1400 / 24 is 58,
// which is raised to 60; 3200 / 2 is 1600, which is lowered to 200.
TEST(RecordTitleTest, EachTakenLineIsCutToTheLimitOfItsShare) {
    struct Row {
        int budget;
        int lines;
        qsizetype limit;
    };
    const QString longLine(300, u'x');
    for (const Row row : {Row{3200, 24, 132}, Row{1400, 24, 60}, Row{3200, 2, 200}}) {
        const QString sample =
            RecordTitle::sampleTranscriptLines(QStringList(row.lines, longLine), row.budget);
        const QStringList taken = sample.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(taken.isEmpty());
        EXPECT_EQ(taken.front().size(), row.limit) << row.budget << "/" << row.lines;
        // With the limit raised to 60, 24 lines would need 1,464 characters, so the number of
        // lines gives way and the budget of 1,400 holds.
        EXPECT_LE(sample.size(), row.budget);
    }
    // 1,400 characters hold 22 lines of 60 and their line feeds, not a 23rd.
    EXPECT_EQ(RecordTitle::sampleTranscriptLines(QStringList(24, longLine), 1400)
                  .split('\n', Qt::SkipEmptyParts)
                  .size(),
              22);
}

// Notes count from 80 characters on, measured after trimming: the first input has 82 characters
// but only 79 without its outer blanks, so the lines stand alone without section headings. Long
// notes are cut to 2,200 characters.
TEST(RecordTitleTest, ShortNotesLeaveTheMaterialToTheTranscript) {
    const QStringList lines = {"We went through the budget for the next quarter"};
    EXPECT_EQ(RecordTitle::titlePromptInput("  " + QString(79, u'n') + "\n", lines),
              "We went through the budget for the next quarter\n");
    EXPECT_EQ(RecordTitle::titlePromptInput(QString(80, u'n'), lines),
              "Notes taken during the meeting:\n" + QString(80, u'n') +
                  "\n\nLines from the transcript:\n"
                  "We went through the budget for the next quarter\n");
    EXPECT_EQ(RecordTitle::titlePromptInput(QString(3000, u'n'), {}),
              "Notes taken during the meeting:\n" + QString(2200, u'n'));
    EXPECT_EQ(RecordTitle::titlePromptInput("", {}), "");
}

// The two variants differ only in the clause between head and tail; an empty language name selects
// the one that follows the content.
TEST(RecordTitleTest, TheSystemPromptNamesTheLanguageOrLeavesItToTheContent) {
    const QString head = "You name the record of a meeting. You get notes taken during it, lines "
                         "from its transcript, or both. The transcript is speech recognition and "
                         "has errors.\nReply with the title and nothing else: the main subject "
                         "of the meeting, at most 12 Chinese characters or 6 English words, ";
    const QString tail = ".\nNo quotes, no punctuation at the end, no date, no explanation. "
                         "Greetings and small talk are not the subject. If several subjects were "
                         "covered, name the one that took most of the meeting.";
    EXPECT_EQ(RecordTitle::titleSystemPrompt("German"),
              head +
                  "written in German whatever language the content is in (names of people, "
                  "companies and products stay as they are)" +
                  tail);
    EXPECT_EQ(RecordTitle::titleSystemPrompt(""),
              head + "in the language most of the content is in" + tail);
}

// The first line that is not blank loses its leading marks, label, enclosing quotes or brackets
// and closing punctuation. A title may have 60 characters; a longer one is cut at its last blank
// if that lies far enough in, otherwise at exactly 60.
TEST(RecordTitleTest, TheAnswerIsCleanedToABareTitleOrRefused) {
    const QString fortyFive = QString(44, u'a') + "b"; // 45 characters
    struct Row {
        const char* what;
        QString answer;
        std::optional<QString> title;
    };
    // In the 45-character row the answer has 86 characters and the last blank within 60 is at
    // index 45, so the title ends there. A blank at index 20 comes too early, so the cut keeps 20
    // + 1 + 39 characters.
    const Row rows[] = {
        {"marks, label, corner brackets and a full stop",
         QStringLiteral("\n  ## **标题：「预算评审」。\nmore"), QStringLiteral("预算评审")},
        {"English label in any case", "Title: \"Quarterly budget review\"",
         "Quarterly budget review"},
        {"traditional label, full-width colon", QStringLiteral("標題： 《年度計劃》！"),
         QStringLiteral("年度計劃")},
        {"only the first line counts", "\r\n\t \n**Launch plan**\nTitle: other", "Launch plan"},
        {"nothing but marks", "## **", std::nullopt},
        {"blank answer", " \n\t\n", std::nullopt},
        {"cut at the last blank after 45 characters", fortyFive + " " + QString(40, u'c'),
         fortyFive},
        {"no blank within 60: the first 60", QString(90, u'd'), QString(60, u'd')},
        {"last blank after 20 characters: the first 60",
         QString(20, u'e') + " " + QString(60, u'f'), QString(20, u'e') + " " + QString(39, u'f')},
        {"exactly 60", QString(60, u'g'), QString(60, u'g')},
        {"over 120 is refused, a later short line is not looked at",
         QString(121, u'h') + "\nShort title", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecordTitle::cleanTitle(row.answer), row.title) << row.what;
    }
}

// A provider on loopback that answers every chat request with the scripted replies in turn.
class ScriptedModel {
public:
    // The server is declared before the client, so it exists before its URL is read here and is
    // destroyed after the client. The base URL ends in /v1; the client adds the rest of the
    // scripted path.
    explicit ScriptedModel(std::vector<pelnor::test::FakeHttpServer::Reply> replies) {
        server.script("POST", "/v1/chat/completions", std::move(replies));
        client = pelnor::LlmClient::create(
            {.baseUrl = server.url() + "/v1", .model = "m1", .timeoutSecs = 30, .enabled = true});
    }
    static pelnor::test::FakeHttpServer::Reply answer(const QString& text) {
        QJsonObject message{{"role", "assistant"}, {"content", text}};
        QJsonObject choice{{"index", 0}, {"message", message}};
        return {
            .body =
                QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson().toStdString()};
    }

    pelnor::test::FakeHttpServer server;
    std::shared_ptr<pelnor::LlmClient> client;
};

// The outer optional stays empty until the coroutine has finished; the inner one is empty when it
// finished without a title. Check the outer one before reading the inner.
struct TitleRun {
    std::optional<std::optional<QString>> result;
    std::vector<std::string> warnings;
};

// Runs one title request and returns a copy of what it left. The run and the mutex are held by
// shared pointers, so a log sink that outlives a timed-out call still writes to live memory.
TitleRun suggest(const QString& material, ScriptedModel& model, Settings& settings) {
    auto run = std::make_shared<TitleRun>();
    auto mutex = std::make_shared<std::mutex>();
    auto log = [run, mutex](pelnor::LogLevel level, std::string_view line) {
        if (level == pelnor::LogLevel::Warn) {
            std::lock_guard lock(*mutex);
            run->warnings.emplace_back(line);
        }
    };
    // The lambda captures nothing: parameters are kept in the coroutine frame, while captures
    // would die with the temporary lambda at the end of this statement. The settings are passed by
    // reference and must outlive the run.
    auto task = [](std::shared_ptr<TitleRun> out, QString text,
                   std::shared_ptr<pelnor::LlmClient> llm, Settings& store,
                   pelnor::LogSink sink) -> QCoro::Task<> {
        out->result =
            co_await RecordTitle::suggestRecordTitle(text, llm, false, store, std::move(sink));
    }(run, material, model.client, settings, log);
    // Twice the client's timeout of 30 seconds, so a silent server should end as a failed request
    // before this loop gives up.
    QDeadlineTimer deadline(60'000);
    while (!run->result && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    std::lock_guard lock(*mutex);
    return *run;
}

TEST(RecordTitleTest, TheModelIsAskedInTheDefaultLanguageAndItsAnswerCleaned) {
    test::ensureApp();
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.json"));
    settings.setValue("notesInDefaultLanguage", true);
    // The stored code "de" has to reach the prompt as the language name "German".
    settings.setValue("defaultLanguage", "de");
    ScriptedModel model({ScriptedModel::answer(QStringLiteral("# Title: “Budget review”.\n"))});

    const TitleRun run = suggest("Lines about the budget\n", model, settings);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, "Budget review");
    EXPECT_TRUE(run.warnings.empty());
    const auto requests = model.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonArray messages =
        QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body))["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0]["content"].toString(), RecordTitle::titleSystemPrompt("German"));
    EXPECT_EQ(messages[1]["content"].toString(), "Lines about the budget\n");

    // With the setting off the model follows the content's language.
    settings.setValue("notesInDefaultLanguage", false);
    // Forgets the first request, so that index 0 below is the one made with the setting off.
    model.server.clear_requests();
    ASSERT_TRUE(suggest("Lines about the budget", model, settings).result);
    const QJsonArray again = QJsonDocument::fromJson(QByteArray::fromStdString(
        model.server.requests().at(0).body))["messages"]
                                 .toArray();
    EXPECT_EQ(again[0]["content"].toString(), RecordTitle::titleSystemPrompt(""))
        << model.server.requests().at(0).body;
}

TEST(RecordTitleTest, AFailedOrUnusableAnswerGivesNoTitleAndSaysWhy) {
    test::ensureApp();
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.json"));

    // The reply consists of marks only, so cleaning leaves nothing; the 2 in the warning is the
    // length of the raw answer.
    ScriptedModel unusable({ScriptedModel::answer("**")});
    TitleRun run = suggest("material", unusable, settings);
    ASSERT_TRUE(run.result);
    EXPECT_FALSE(*run.result);
    EXPECT_EQ(run.warnings, std::vector<std::string>{"[title] unusable answer of 2 chars"});

    ScriptedModel failing({{.status = 500, .body = R"({"error":"overloaded"})"}});
    run = suggest("material", failing, settings);
    ASSERT_TRUE(run.result);
    EXPECT_FALSE(*run.result);
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_TRUE(run.warnings[0].starts_with("[title] the model gave none: ")) << run.warnings[0];

    // Blank material asks nothing.
    ScriptedModel idle({ScriptedModel::answer("Never asked")});
    run = suggest(" \n\t", idle, settings);
    ASSERT_TRUE(run.result);
    EXPECT_FALSE(*run.result);
    EXPECT_TRUE(idle.server.requests().empty());
}

} // namespace
} // namespace corvela
