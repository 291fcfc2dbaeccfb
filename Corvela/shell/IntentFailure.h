#pragma once

#include <QString>

namespace corvela {

// Why a shortcut action (a D-Bus call or a command-line action) did nothing.
enum class IntentFailure {
    notReady,
    noSession,
    sessionRunning,
    startFailed,
    badProject,
    // The program quit while the session ran, and kept it for its next start to recover.
    keptForRecovery,
    saveFailed,
};

// The English text the caller is shown.
QString intentFailureText(IntentFailure failure);

} // namespace corvela
