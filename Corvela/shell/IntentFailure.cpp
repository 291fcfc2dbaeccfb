/*
 * Maps each failure to a fixed English sentence, which IntentError takes as its text when its
 * maker gives none. The texts are not localized, whatever the interface language.
 */
#include "shell/IntentFailure.h"

namespace corvela {

QString intentFailureText(IntentFailure failure) {
    switch (failure) {
    case IntentFailure::notReady:
        return QStringLiteral("Corvela is still starting. Try again in a moment.");
    case IntentFailure::noSession:
        return QStringLiteral("No session is running.");
    case IntentFailure::sessionRunning:
        return QStringLiteral("A session is already running.");
    case IntentFailure::startFailed:
        return QStringLiteral("The session could not start (microphone permission?).");
    case IntentFailure::badProject:
        return QStringLiteral("The project must be one folder name, without \"/\".");
    case IntentFailure::keptForRecovery:
        return QStringLiteral(
            "Corvela quit before the session could be saved; its next start recovers it.");
    case IntentFailure::saveFailed:
        return QStringLiteral("The session ended but could not be saved; it is kept and saved "
                              "once there is room.");
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // about an enumerator that has no text here.
    return {};
}

} // namespace corvela
