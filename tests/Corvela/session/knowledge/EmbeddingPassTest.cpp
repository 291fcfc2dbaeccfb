// The knowledge base's embedding passes on the whole controller, with the tiny generated
// embedding model as the local search model on llama.cpp.
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "QtTestFiles.h"
#include "SearchModelFile.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

// Embedding runs the real search model: slow on a busy machine.
bool until(const std::function<bool()>& done) {
    return pelnor::test::waitUntil(done, std::chrono::minutes(3));
}

std::uint32_t pending(Engine& engine) {
    return engine.knowledge().kb()->vectors_pending();
}

// Also true when no pass was ever started, so the tests wait for it after scheduleEmbedding() or
// together with pending() == 0.
bool passIdle(Engine& engine) {
    return !engine.embedding().passRunning();
}

// Gives each test its own home with the search model in place, and recognizers that the test opens
// by hand. Documents on disk are written before the engine is made, so that it finds them as it
// comes up. The home and the recognizers belong to the fixture and so outlive an engine made in a
// test body.
class EmbeddingPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare whole status sentences, so the language is fixed first.
        L10n::setLang("en");
        test::installSearchModel(home);
    }
    QString local(const QString& relative) const { return home.path("data/Pelnor/kb/") + relative; }
    Services services() {
        Services made = home.services();
        made.recognizers = recognizers;
        return made;
    }
    void TearDown() override { recognizers->releaseAll(); }

    TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
};

TEST_F(EmbeddingPassTest, ASessionStartPausesThePassAndTheSavedRecordResumesIt) {
    // More than 99, so the pass announces itself; the meeting below is started from that
    // announcement and would never start for a small document.
    constexpr int kChunks = 101;
    pelnor::test::writeBytes(local("Weekly/handbook.md"),
                             test::documentOfChunks(kChunks, "harbour"));
    Engine engine(services());
    ASSERT_EQ(pending(engine), static_cast<std::uint32_t>(kChunks));

    // The meeting starts the moment the pass says it computes vectors.
    std::optional<QCoro::Task<bool>> starting;
    // Connected before the pass is scheduled. starting is filled once, so later status changes do
    // not start a second session, and it keeps the task until the test can wait for it.
    QObject::connect(&engine.knowledge(), &KnowledgeControl::kbStatusChanged, [&] {
        if (!starting && engine.knowledge().kbStatusText().startsWith(
                             "Knowledge base: computing vectors for 101 passages")) {
            starting.emplace(engine.startSession("Weekly", false));
        }
    });
    engine.scheduleEmbedding();
    // Idle here means stopped, not finished; the count of passages left, checked below, tells the
    // two apart.
    ASSERT_TRUE(until([&] { return passIdle(engine); }));
    ASSERT_TRUE(starting);
    ASSERT_TRUE(QCoro::waitFor(std::move(*starting)));
    ASSERT_TRUE(engine.eventActive());
    const std::uint32_t leftDuringSession = pending(engine);
    EXPECT_GT(leftDuringSession, 0u) << "the pass went on during the session";
    // The meeting's questions keep the model.
    ASSERT_TRUE(until([&] { return engine.embedding().searchModel() != nullptr; }));

    // Asked for again during the meeting: the local model computes nothing.
    engine.scheduleEmbedding();
    ASSERT_TRUE(until([&] { return passIdle(engine); }));
    EXPECT_EQ(pending(engine), leftDuringSession);
    EXPECT_NE(engine.embedding().searchModel(), nullptr);

    // The record of the meeting is saved, and the pass takes up the rest.
    recognizers->made.at(0)->open();
    engine.captions().editCaptions(
        [&](CaptionModel& model) { model.commit("The harbour crane arrives in May."); });
    engine.endSession(EndDraft{"Weekly", home.clock->wall(), home.clock->wall(), {}, "Weekly"});
    // Both parts are needed: the count can reach 0 before the pass has ended, and the release of
    // the model is checked further down.
    ASSERT_TRUE(until([&] { return pending(engine) == 0 && passIdle(engine); })) << pending(engine);
    // What was left, and the record, computed after the meeting.
    const QStringList rounds = home.logLines("[kb] embedded ");
    ASSERT_FALSE(rounds.isEmpty());
    // The vocabulary file the saved record's suggestions make may come in a round of its own.
    EXPECT_TRUE(std::ranges::any_of(rounds, [&](const QString& round) {
        // The number is the third word: "[kb] embedded 101 chunks" splits at its spaces into
        // "[kb]", "embedded", "101" and "chunks", and index 2 is "101".
        return round.section(' ', 2, 2).toUInt() >= leftDuringSession;
    })) << rounds.join(" | ").toStdString();
    EXPECT_EQ(engine.embedding().searchModel(), nullptr) << "released after the pass";
    EXPECT_FALSE(home.logLines("[search] model unloaded").isEmpty());
    const auto progress = engine.embedding().vectorProgress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->done, progress->total);
    // At least, because the saved record adds passages to the 101 of the handbook.
    EXPECT_GE(progress->total, kChunks);
    EXPECT_FALSE(progress->computing);
}

// The first round computes 101 passages. The requests made during it start no task but leave
// embedAgain() set, and the document added as it ends is picked up by the one extra round. That
// round has 5 passages, too few to be announced, so no more requests are made and asked stays at
// 3.
TEST_F(EmbeddingPassTest, RequestsDuringAPassGiveOneMoreRoundOfTheSameTask) {
    pelnor::test::writeBytes(local("Weekly/first.md"), test::documentOfChunks(101, "lighthouse"));
    Engine engine(services());
    MainTask running;
    int asked = 0;
    // Three requests while the first round computes; a document arrives as it ends.
    QObject::connect(&engine.knowledge(), &KnowledgeControl::kbStatusChanged, [&] {
        const QString status = engine.knowledge().kbStatusText();
        if (status.startsWith("Knowledge base: computing vectors")) {
            running = engine.embedding().embedTask();
            for (int i = 0; i < 3; ++i) {
                engine.scheduleEmbedding();
                ++asked;
                EXPECT_EQ(engine.embedding().embedTask(), running) << "no second task";
            }
            EXPECT_TRUE(engine.embedding().embedAgain());
        } else if (status.endsWith("can now be found by meaning")) {
            // Goes straight into the knowledge base and schedules nothing here, so the extra round
            // must come from the earlier requests. A failed ASSERT at this point leaves just the
            // handler, not the test.
            ASSERT_TRUE(engine.knowledge().kb()->add_document(
                "Weekly", "second.md", test::documentOfChunks(5, "walrus").toStdString()));
        }
    });
    engine.scheduleEmbedding();
    ASSERT_TRUE(until([&] { return passIdle(engine); }));
    ASSERT_EQ(asked, 3);
    EXPECT_FALSE(running.running());
    EXPECT_FALSE(engine.embedding().embedAgain());
    EXPECT_EQ(pending(engine), 0u);
    EXPECT_EQ(home.logLines("[kb] embedded "),
              QStringList({"[kb] embedded 101 chunks (on the device)",
                           "[kb] embedded 5 chunks (on the device)"}));
    // One load and one release for two rounds: the model is kept between them.
    EXPECT_EQ(home.logLines("[search] model loaded in ").size(), 1);
    EXPECT_EQ(home.logLines("[search] model unloaded").size(), 1);
}

TEST_F(EmbeddingPassTest, WhileTheRecognizerHoldsTheModelNothingLoadsOrEmbeds) {
    pelnor::test::writeBytes(local("Weekly/handbook.md"), test::documentOfChunks(5, "harbour"));
    Engine engine(services());
    ASSERT_TRUE(QCoro::waitFor(engine.loadSearchModel()));
    engine.setRecognizerHeld(true);
    // The knowledge base itself is paused: a pass of its own computes nothing.
    EXPECT_EQ(QCoro::waitFor(awaitCore(engine.knowledge().kb()->embed_pending())), 0u);
    // With the model gone, a load asked for during the hold must be refused as well; the log
    // further down still counts one load.
    engine.unloadSearchModel();
    EXPECT_FALSE(QCoro::waitFor(engine.loadSearchModel()));
    const MainTask before = engine.embedding().embedTask();
    engine.scheduleEmbedding();
    engine.scheduleEmbedding();
    // Comparing tasks shows that nothing started at all, while a pass that started and gave up
    // would leave the same 5 pending.
    EXPECT_EQ(engine.embedding().embedTask(), before) << "no pass starts";
    EXPECT_EQ(pending(engine), 5u);
    EXPECT_EQ(home.logLines("[search] model loaded in ").size(), 1);

    // The hold ends: the pass asked for meanwhile runs, once.
    engine.setRecognizerHeld(false);
    ASSERT_TRUE(until([&] { return pending(engine) == 0 && passIdle(engine); }));
    EXPECT_EQ(home.logLines("[kb] embedded "),
              QStringList{"[kb] embedded 5 chunks (on the device)"});
}

// Each announcement shows under the status it found (a folder sync's, say), which stays
// until the next operation replaces both.
TEST_F(EmbeddingPassTest, OnlyPassesOfMoreThan99ChunksAreAnnouncedUnderTheStatus) {
    // The two sides of the limit: 99 passages are computed silently, 100 are announced.
    for (const auto& [chunks, announced] : {std::pair{99, false}, std::pair{100, true}}) {
        SCOPED_TRACE(chunks);
        // A home of its own for each size; in a shared one the passages of both would add up.
        TempHome other;
        test::installSearchModel(other);
        pelnor::test::writeBytes(other.path("data/Pelnor/kb/Weekly/doc.md"),
                                 test::documentOfChunks(chunks, "anchor"));
        Engine engine(other.services());
        QStringList statuses;
        QObject::connect(&engine.knowledge(), &KnowledgeControl::kbStatusChanged,
                         [&] { statuses << engine.knowledge().kbStatusText(); });
        engine.knowledge().setKbStatus(Wording::value("Handbook: 3 documents"));
        engine.scheduleEmbedding();
        ASSERT_TRUE(until([&] { return passIdle(engine); }));
        EXPECT_EQ(engine.knowledge().kb()->vectors_pending(), 0u);
        if (announced) {
            // The second announcement takes the place of the first under the same status, so no
            // entry has three lines.
            EXPECT_EQ(statuses,
                      QStringList({"Handbook: 3 documents",
                                   "Handbook: 3 documents\nKnowledge base: computing vectors for "
                                   "100 passages; search by meaning works once it is done",
                                   "Handbook: 3 documents\nKnowledge base: 100 passages can now "
                                   "be found by meaning"}));
        } else {
            EXPECT_EQ(statuses, QStringList{"Handbook: 3 documents"});
        }
        engine.knowledge().setKbStatus(std::nullopt);
        EXPECT_EQ(engine.knowledge().kbStatus(), std::nullopt);
    }
}

TEST_F(EmbeddingPassTest, TwoCallersShareOneLoadOfTheModel) {
    Engine engine(services());
    // The first load is not waited for before the second is asked for, so the calls overlap; true
    // for both and one load in the log show that they shared it.
    auto first = engine.loadSearchModel();
    auto second = engine.loadSearchModel();
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_EQ(home.logLines("[search] model loaded in ").size(), 1);
    // The knowledge base has a source of vectors while the model is loaded, and the release takes
    // it away again.
    EXPECT_TRUE(engine.knowledge().kb()->embed_source().has_value());
    engine.unloadSearchModel();
    EXPECT_EQ(engine.embedding().searchModel(), nullptr);
    EXPECT_FALSE(engine.knowledge().kb()->embed_source().has_value());
    EXPECT_EQ(home.logLines("[search] model unloaded").size(), 1);
}

TEST_F(EmbeddingPassTest, AModelFileOfAnotherSizeCountsAsNotDownloaded) {
    pelnor::test::writeBytes(local("Weekly/doc.md"), test::documentOfChunks(3, "kelp"));
    const QString model = home.path("data/Pelnor/models/search/bge-m3-Q4_K_M.gguf");
    // One byte short: the file exists under the right name, and the size alone gives it away.
    ASSERT_TRUE(QFile::resize(model, ModelStore::kSearchModelBytes - 1));
    Engine engine(services());
    EXPECT_FALSE(engine.embedding().searchModelPresent());
    EXPECT_FALSE(QCoro::waitFor(engine.loadSearchModel()));
    engine.knowledge().refreshKnowledgeBase();
    EXPECT_FALSE(engine.embedding().vectorProgress());
    // Without the model and without a provider's embeddings nothing is computed.
    engine.scheduleEmbedding();
    ASSERT_TRUE(until([&] { return passIdle(engine); }));
    EXPECT_TRUE(home.logLines("[kb] embedded").isEmpty());
    EXPECT_TRUE(home.logLines("[search]").isEmpty());
}

TEST_F(EmbeddingPassTest, ADeviceKeepsItsShareIdAcrossLaunches) {
    QString id;
    {
        // The block ends the first engine before the second is made on the same home, as a
        // relaunch would.
        Engine engine(services());
        id = engine.embedding().vectorShareDeviceId();
        EXPECT_EQ(id.size(), 8);
        EXPECT_EQ(id, id.toLower());
        bool hex = false;
        // Read in base 16, the largest value of 8 digits, ffffffff, just fits the 32 bits of the
        // result, so a proper id cannot fail here for its size.
        id.toUInt(&hex, 16);
        EXPECT_TRUE(hex) << id.toStdString();
        EXPECT_EQ(engine.services().settings->string("vectorShareDevice"), id);
        // Not shared while the documents are local.
        EXPECT_FALSE(engine.embedding().vectorShareFolder());
    }
    Engine again(services());
    EXPECT_EQ(again.embedding().vectorShareDeviceId(), id);
}

} // namespace
} // namespace corvela
