#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <optional>

namespace corvela {

// The shortcut actions from a terminal or a desktop shortcut, run against the running copy
// over the session bus. When none runs the bus starts the program from its installed service
// file; where it has none (a run from the checkout) the action starts the program itself,
// apart from the terminal, and waits for it:
//   pelnor start [PROJECT]   start a session, filed in PROJECT (blank: the last project)
//   pelnor end [--discard]   end the session, saving it unless --discard
//   pelnor pause             pause or resume listening
//   pelnor ask QUESTION      the knowledge base's answer (the words make one question)
// The answer goes to standard output (exit 0), a failure to standard error (exit 1), a
// misuse prints the usage (exit 2).
class CommandLineAction {
public:
    // Whether `arguments` (the program first) name an action.
    static bool isAction(const QStringList& arguments);
    // Runs the action on `connection`; needs a Qt application object, not a GUI one.
    static int run(const QStringList& arguments, QDBusConnection connection);

    // What an action may take once the program runs; a call that starts the program has the
    // start's time besides (a desktop allows as long for a start through the bus), and while
    // the program answers that it is still starting the call is made again within that time.
    static constexpr int kCallTimeoutMs = 60'000;
    static constexpr int kStartTimeoutMs = 120'000;
    // An answer may wait for the search model and the language model.
    static constexpr int kAskTimeoutMs = 300'000;
};

} // namespace corvela
