/*
 * Brings an engine into a listening session on gated recognizers and takes it out again. Both
 * helpers wait on conditions, because the engine's work goes on after the calls return.
 */
#include "GatedSession.h"

#include "WaitUntil.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace corvela::test {

Services withRecognizers(Services services, std::shared_ptr<RecognizerFactory> recognizers) {
    services.recognizers = std::move(recognizers);
    return services;
}

void startGatedSession(Engine& engine, GatedRecognizers& recognizers, const QString& project) {
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_TRUE(QCoro::waitFor(engine.startSession(project, false)));
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !recognizers.made.empty(); }));
    recognizers.made.back()->open();
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !engine.recognizer().lastStart().running(); }));
    ASSERT_TRUE(engine.eventActive());
}

void endGatedSession(Engine& engine, GatedRecognizers& recognizers) {
    if (engine.eventActive()) {
        engine.endSession(std::nullopt);
    }
    // Comes before the wait, since a start still held at its gate would keep lastStart() running.
    recognizers.releaseAll();
    EXPECT_TRUE(pelnor::test::waitUntil([&] {
        return !engine.recognizer().lastStart().running() &&
               !engine.session().savingTask().running();
    }));
}

} // namespace corvela::test
