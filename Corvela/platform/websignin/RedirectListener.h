#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace corvela {

// The loopback end of a browser sign-in (RFC 8252, section 7.3): an HTTP listener on
// 127.0.0.1 with a port the system picks, waiting for the one GET of the redirect address
// that carries the expected state. That request is answered with a short page, reported
// through finished() and ends the listening. Any other request (another path, another or no
// state, another method, a head too long) is answered with an error page and the listener
// keeps waiting, so a stray local request can neither end nor steer the sign-in.
//
// Main thread only. Delete it with deleteLater(): finished() may resume the waiting code,
// which then lets go of the listener while its signal is still being delivered.
class RedirectListener : public QObject {
    Q_OBJECT
public:
    // The path of the redirect address.
    static constexpr QLatin1StringView kPath{"/auth"};

    explicit RedirectListener(QString state, QObject* parent = nullptr);

    // Opens the port; false when no port could be opened.
    [[nodiscard]] bool listen();

    // "http://127.0.0.1:<port>/auth"; valid once listen() succeeded.
    QUrl redirectUri() const;

    // Ends the wait with an empty address; nothing more is accepted.
    void cancel();

signals:
    // The accepted callback address, or an empty one after cancel(). Emitted once.
    void finished(const QUrl& callback);

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, QByteArray status, const QString& text);
    void finish(const QUrl& callback);

    QString state_;
    QTcpServer* server_ = nullptr;
    bool done_ = false;
};

} // namespace corvela
