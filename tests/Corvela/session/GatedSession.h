#pragma once

#include "GatedRecognizers.h"
#include "session/Engine.h"

#include <QString>

#include <memory>

namespace corvela::test {

// The services of a temporary home, with recognizers that start and stop when the test says.
Services withRecognizers(Services services, std::shared_ptr<RecognizerFactory> recognizers);

// Starts a session filing into `project` on the gated recognizers; waits until it listens.
void startGatedSession(Engine& engine, GatedRecognizers& recognizers, const QString& project);

// Ends a session still running and lets every recognizer go, so that nothing of it stays
// suspended when the test's controller is destroyed.
void endGatedSession(Engine& engine, GatedRecognizers& recognizers);

} // namespace corvela::test
