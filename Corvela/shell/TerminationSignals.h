#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace corvela {

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl-C in the terminal, the session logging out) into an
// ordinary quit of the event loop, so that the program stops in order as from its menu. The
// handlers only write one byte to a socket; the quit runs on the main thread. One instance,
// made after the application object.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    static void handle(int signal);

    std::unique_ptr<QSocketNotifier> notifier_;
    static inline int sockets_[2] = {-1, -1};
};

} // namespace corvela
