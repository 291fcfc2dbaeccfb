// The project digest on the whole controller: the real knowledge base and record reader, the
// language model a loopback server speaking the chat-completions wire format.
#include "session/Engine.h"

#include "languages/L10n.h"
#include "session/ErrorMessage.h"
#include "settings/Settings.h"

#include "ModelServerRig.h"
#include "QtTestFiles.h"
#include "SearchModelFile.h"
#include "TempHome.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvela {
namespace {

using test::TempHome;

// A record document of `home`'s project "Weekly", of the meeting on `day` (March 2025).
void writeRecord(TempHome& home, int day, const QString& title, const QString& notes) {
    // The day is padded to two digits, so 7 gives "2025-03-07 0905 Kickoff.md". The digest's
    // headings take their date and title from such a record.
    const QString date = QString("2025-03-%1").arg(day, 2, 10, QChar('0'));
    // With empty `notes` the document keeps its title and time line, so it is still a record, just
    // one without notes.
    pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/") + date + " 0905 " + title + ".md",
                             ("# " + title + "\n\n- 时间 / Time: " + date + " 09:05 – " + date +
                              " 09:45\n\n" + notes + "\n")
                                 .toUtf8());
}

// The digest lies in the project's folder beside the records it is made from, under the same
// Chinese name whatever language it is written in.
QString digestPath(const TempHome& home) {
    return home.path("data/Pelnor/kb/Weekly/项目摘要.md");
}

// The system and user texts of each chat request the server received.
std::vector<std::pair<QString, QString>> chats(const pelnor::test::FakeHttpServer& server) {
    std::vector<std::pair<QString, QString>> found;
    for (const auto& request : server.requests()) {
        // The server may receive requests for other paths, which would upset the count of digest
        // requests.
        if (request.path != "/v1/chat/completions") {
            continue;
        }
        const auto body = nlohmann::json::parse(request.body);
        QString system;
        QString user;
        // A message that is not the system's counts as the user's, and of several with the same
        // role the last one stays.
        for (const auto& message : body.at("messages")) {
            const QString text = QString::fromStdString(message.at("content").get<std::string>());
            (message.at("role") == "system" ? system : user) = text;
        }
        found.emplace_back(system, user);
    }
    return found;
}

// The notes of two long records make 12,000 characters and those of a third would make 18,000; the
// limit lies between, so only the two newest are sent.
TEST(ProjectDigest, TheNewestNotesUpToTheLimitAreDigestedAndStoredInTheProject) {
    L10n::setLang("en");
    test::model::Rig rig;
    TempHome& home = rig.home;
    writeRecord(home, 7, "Kickoff", QString(6000, u'k'));
    writeRecord(home, 8, "Design", QString(6000, u'd'));
    writeRecord(home, 9, "Review", QString(6000, u'r'));
    writeRecord(home, 1, "Intro", "short notes"); // older and short, still left out
    // A record without notes adds nothing to the text but is counted: with Kickoff, Design, Review
    // and Intro it makes the five sessions named in the digest.
    writeRecord(home, 2, "Silent", "");
    // A document without a meeting date in its name is no record, so it is neither sent nor
    // counted.
    pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/handbook.md"),
                             "# Handbook\n\nRules.\n");
    // The handler below reads this variable at each request, so assigning to it later changes the
    // next reply. The blank lines around the text are there to be trimmed.
    std::string answer = "\n## Overview\n\nOn track.\n\n";
    rig.answerWith([&](test::model::Ask, const std::string&) {
        return test::model::Reply{.body = test::model::completion(answer)};
    });
    // Only the service answers: no on-device model to fall back on.
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    Engine engine(rig.services({{"defaultLanguage", "en"}}));

    const auto stored = QCoro::waitFor(engine.writeProjectDigest("Weekly"));
    ASSERT_TRUE(stored) << stored.error().display();
    EXPECT_EQ(*stored, "项目摘要.md");

    auto asked = chats(rig.server);
    ASSERT_EQ(asked.size(), 1u);
    // The newest meeting comes first, although the records were written to disk in another order.
    EXPECT_EQ(asked[0].second, "### 2025-03-09 Review\n" + QString(6000, u'r') +
                                   "\n\n### 2025-03-08 Design\n" + QString(6000, u'd') + "\n\n");
    EXPECT_TRUE(asked[0].first.startsWith(
        "You write a project digest from the notes of several meetings (newest first, each "
        "headed by its date and title).\nOutput markdown in English with these sections"))
        << asked[0].first.toStdString();

    // Gives an empty string when the file cannot be opened, so a missing digest fails the
    // comparison.
    const auto read = [&] {
        QFile file(digestPath(home));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The digest is expected to bear this fixed moment, not the time of the run. It is formatted
    // in local time here, so the expected text follows the machine's time zone.
    const QString now = QDateTime::fromSecsSinceEpoch(1'700'000'000).toString("yyyy-MM-dd HH:mm");
    EXPECT_EQ(read(), "# Weekly · Project digest\n\n- Updated: " + now +
                          "\n- Covers: 5 sessions\n- 来源 / Source: Corvela\n\n## Overview\n\nOn "
                          "track.\n");
    EXPECT_TRUE(home.hasLogLine("[kb] project digest for Weekly: 5 records → 项目摘要.md"));
    // The new file has to show up in the engine's own list of documents, not just on disk.
    EXPECT_TRUE(std::ranges::any_of(engine.knowledge().kbFiles(),
                                    [](const auto& f) { return f.name == "项目摘要.md"; }));

    // A second digest replaces the first and does not count it as a record; with the notes
    // following the meeting, the model is told so.
    engine.services().settings->setValue("notesInDefaultLanguage", false);
    answer = "Newer.";
    ASSERT_TRUE(QCoro::waitFor(engine.writeProjectDigest("Weekly")));
    asked = chats(rig.server);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].first.contains("Output markdown in the language of the notes with"));
    EXPECT_TRUE(read().contains("- Covers: 5 sessions"));
    EXPECT_TRUE(read().endsWith("\n\nNewer.\n"));

    // A failing model leaves the digest as it was and says why.
    rig.answerWith([](test::model::Ask, const std::string&) {
        return test::model::Reply{.status = 500, .body = "{}"};
    });
    // The on-device model is still marked as not installed, so nothing can step in for the failing
    // server and the error has to come through.
    const auto failed = QCoro::waitFor(engine.writeProjectDigest("Weekly"));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(read().endsWith("\n\nNewer.\n"));
}

TEST(ProjectDigest, WithoutRecordsOrNotesNothingIsAskedOrWritten) {
    L10n::setLang("en");
    const struct {
        const char* name;
        std::function<void(TempHome&)> prepare;
        QString message;
    } cases[] = {
        {"only documents",
         [](TempHome& home) {
             // Neither the handbook nor an earlier digest counts as a meeting record, so the
             // project is treated as having none.
             pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/handbook.md"),
                                      "# H\n\nRules.\n");
             pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/项目摘要.md"),
                                      "# Old digest\n");
         },
         "No meeting records in this project yet"},
        {"records without notes",
         [](TempHome& home) {
             writeRecord(home, 3, "Empty", "");
             // Notes made of blanks count as no notes, the same as an empty text.
             writeRecord(home, 4, "Blank", "   \n");
         },
         "The records have no notes yet"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempHome home;
        row.prepare(home);
        // Taken before the run, because the rows differ: the first starts with a digest and the
        // second without one. The run must change neither.
        const bool hadDigest = QFile::exists(digestPath(home));
        Engine engine(home.services());
        const auto stored = QCoro::waitFor(engine.writeProjectDigest("Weekly"));
        // An assertion, because reading the error of a result that holds a value is undefined.
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().kind(), pelnor::CoreError::Kind::Unavailable);
        // The message keeps both sides, worded when it is shown.
        EXPECT_EQ(errorMessage(stored.error()), row.message);
        // The refusal comes before the model is used, so no request is spent on a project with
        // nothing to digest.
        EXPECT_TRUE(home.onDeviceModel->calls().empty());
        EXPECT_EQ(QFile::exists(digestPath(home)), hadDigest);
    }
}

} // namespace
} // namespace corvela
