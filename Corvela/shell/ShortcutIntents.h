#pragma once

#include "shell/IntentError.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <expected>

namespace corvela {

class Engine;

// The shortcut actions a desktop shortcut or a terminal can run while the program runs:
// start a session, end it, pause or resume listening, ask the knowledge base. Each reaches the
// running controller through Engine::current(), waiting for its start-up (20 checks, 100 ms
// apart, on the controller's clock) and then reading its state afresh. Successes answer a
// text in the interface language; failures an IntentError. Main thread only.
namespace ShortcutIntents {

using Answer = std::expected<QString, IntentError>;

inline constexpr int kReadyChecks = 20;

// Blank `project` (spaces and tabs trimmed): "lastProject", else the target project. A
// name that is not one folder name is refused with the name check's text before anything
// changes. A session that starts but cannot open its audio input is discarded again and
// fails with startFailed and the capture's error.
QCoro::Task<Answer> startSession(QString project);
// Ends the running session, saving it as a record when `save`.
QCoro::Task<Answer> endSession(bool save);
QCoro::Task<Answer> pauseResume();
// The knowledge base's answer to `question`, as given; a session need not run. An empty
// answer or a failure of the knowledge base comes back as the controller's text.
QCoro::Task<Answer> ask(QString question);

// Whether `project`, already trimmed, can be a project: empty (the default), or a name the
// records' name check takes (RecordFiles::checkedName).
bool isProjectName(const QString& project);

} // namespace ShortcutIntents
} // namespace corvela
