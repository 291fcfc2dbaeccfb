/*
 * Checks how Engine's question requests keep the published list, the error and the search model in
 * step with the questions engine. Answers are scripted on the on-device model before a request,
 * and waitFor runs that request to its end, so results can be read on the next line.
 */
#include "session/Engine.h"

#include "async/CoreAwait.h"

#include "SearchModelFile.h"
#include "TempHome.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// The questions view's requests against the real questions engine and the test's
// on-device model.
class LiveQuestions : public ::testing::Test {
protected:
    test::TempHome home;
    // Members are built in the order they are declared, so home has to stay above the engine that
    // takes its services.
    Engine engine{home.services()};
};

TEST_F(LiveQuestions, AnAnswerOnDemandRefreshesTheListEvenWhenItFails) {
    home.onDeviceModel->script({std::string("On Friday.")});
    // Asks the questions engine directly, going around Engine::askQuestion(), so the item exists
    // without having been published.
    const auto asked = QCoro::waitFor(awaitCore(engine.notes().questions()->ask("When?")));
    ASSERT_TRUE(asked);
    ASSERT_TRUE(engine.notes().qaItems().empty()) << "not published by the engine itself";

    // An id that does not exist makes the answer fail before a model is needed, yet the list must
    // be published all the same.
    QCoro::waitFor(engine.answerQuestion(asked->id + 100));
    EXPECT_TRUE(home.hasLogLine("[qa] answer failed: no such question"));
    EXPECT_EQ(engine.notes().qaItems(), engine.notes().questions()->items());
    ASSERT_EQ(engine.notes().qaItems().size(), 1u);

    home.onDeviceModel->script({std::string("On Monday now.")});
    QCoro::waitFor(engine.answerQuestion(asked->id));
    ASSERT_EQ(engine.notes().qaItems().size(), 1u);
    EXPECT_EQ(engine.notes().qaItems()[0].answer, "On Monday now.");
    // Still the one failure from the unknown id; the second answer added none.
    EXPECT_EQ(home.logLines("[qa] answer failed: ").size(), 1);
    // The session's record is written from the list shown, not from a copy of its own.
    EXPECT_TRUE(engine.records().notesSections().contains(u"On Monday now."));
}

TEST_F(LiveQuestions, ATypedQuestionShowsItsErrorUntilAnotherFails) {
    int loads = 0;
    // Reports that no search model could be loaded. The question further down is answered even so.
    engine.questions().setSearchModelLoader([&loads]() -> QCoro::Task<bool> {
        ++loads;
        co_return false;
    });
    int published = 0;
    QObject::connect(&engine.notes(), &NotesControl::questionsChanged, [&] { ++published; });
    // Blank text is refused with an error and adds no item, but one change is still signalled so
    // that the view shows it.
    QCoro::waitFor(engine.askQuestion("   "));
    // The one error the questions view reads, beside the questions tick's.
    ASSERT_TRUE(engine.notes().questionsError());
    EXPECT_EQ(*engine.notes().questionsError(), "empty question");
    EXPECT_EQ(engine.notes().property("questionsError").toString(), "empty question");
    EXPECT_EQ(published, 1);

    home.onDeviceModel->script({std::string("Ana owns it.")});
    QCoro::waitFor(engine.askQuestion("Who owns the checklist?"));
    // The blank question counts as well: the loader runs before the text is checked.
    EXPECT_EQ(loads, 2) << "the search model is ready before every typed question";
    ASSERT_EQ(engine.notes().qaItems().size(), 1u);
    EXPECT_EQ(engine.notes().qaItems()[0].question, "Who owns the checklist?");
    EXPECT_EQ(engine.notes().qaItems()[0].answer, "Ana owns it.");
    EXPECT_EQ(engine.notes().questionsError(), "empty question") << "not cleared";
}

TEST_F(LiveQuestions, ATypedQuestionLoadsTheSearchModelFirst) {
    test::installSearchModel(home);
    // The model file is installed but not loaded, so the load seen below was caused by the
    // question.
    ASSERT_FALSE(engine.embedding().searchModel());
    home.onDeviceModel->script({std::string("Ana owns it.")});
    QCoro::waitFor(engine.askQuestion("Who owns the checklist?"));
    EXPECT_TRUE(engine.embedding().searchModel());
    EXPECT_EQ(home.logLines("[search] model loaded in").size(), 1);
    ASSERT_EQ(engine.notes().qaItems().size(), 1u);
    EXPECT_EQ(engine.notes().qaItems()[0].answer, "Ana owns it.");
}

} // namespace
} // namespace corvela
