/*
 * Serves a tiny HTTP exchange over TCP to catch one redirect. Each accepted socket goes from
 * accept() to read(), which checks the request line alone and ignores the headers, and then to
 * answer(), which writes a page and closes. A match also goes to finish(), which cancel() shares.
 * The flag done_ is set there once and turns away whatever arrives afterwards.
 */
#include "platform/websignin/RedirectListener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace corvela {
namespace {

// A browser's request head is far smaller; a longer one is not the redirect.
constexpr qsizetype kMaxHead = 16 * 1024;
// Connections that may wait at once; browsers open a few speculatively.
constexpr int kMaxConnections = 16;

const QString kDonePage = QStringLiteral(
    "登录已经交给应用，可以关闭这个页面了。 / The sign-in went back to the app. You can close "
    "this page.");
const QString kNotThisPage =
    QStringLiteral("这不是应用正在等待的登录。 / This is not the sign-in the app is waiting for.");

// The text is escaped before it goes into the markup, and the result is UTF-8 to agree with the
// declared charset.
QByteArray page(const QString& text) {
    return QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                             "<title>Sign-in</title></head><body><p>") +
           text.toHtmlEscaped().toUtf8() + QByteArrayLiteral("</p></body></html>");
}

} // namespace

RedirectListener::RedirectListener(QString state, QObject* parent)
    : QObject(parent), state_(std::move(state)), server_(new QTcpServer(this)) {
    server_->setMaxPendingConnections(kMaxConnections);
    connect(server_, &QTcpServer::newConnection, this, &RedirectListener::accept);
}

bool RedirectListener::listen() {
    // Port 0 asks the system for a free port, which redirectUri() then reads back from the server.
    return server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QUrl RedirectListener::redirectUri() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server_->serverPort());
    url.setPath(kPath.toString());
    return url;
}

void RedirectListener::cancel() {
    finish(QUrl());
}

void RedirectListener::accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Sockets are children of the server and are found through it. The new one is counted as
        // well, so 16 pass and a count of 17 is refused.
        if (done_ || findChildren<QTcpSocket*>().size() > kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // The socket is its own receiver, so this clean-up still works after read() has detached
        // it from the listener.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RedirectListener::read(QTcpSocket* socket) {
    // The remaining header lines can raise readyRead again after the answer; they are ignored.
    if (done_ || socket->property("answered").toBool()) {
        return;
    }
    // A part such as "GET /au" waits for more data, but only until kMaxHead bytes have gathered
    // without a line end.
    if (!socket->canReadLine() && socket->bytesAvailable() < kMaxHead) {
        return; // the request line is still on its way
    }
    const QByteArray line = socket->readLine(kMaxHead).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    // "GET /auth?state=x HTTP/1.1" splits into exactly three parts.
    if (parts.size() != 3 || parts[0] != "GET" || !parts[1].startsWith('/')) {
        answer(socket, "400 Bad Request", kNotThisPage);
        return;
    }
    // Scheme, host, port and path come from the listener itself; only the query is taken from the
    // request.
    QUrl callback = redirectUri();
    const QUrl target = QUrl::fromEncoded(QByteArrayLiteral("http://127.0.0.1") + parts[1]);
    if (!target.isValid() || target.path() != kPath) {
        answer(socket, "404 Not Found", kNotThisPage);
        return;
    }
    const QUrlQuery query(target);
    // Presence is checked apart from the value, because a missing item reads as an empty string.
    if (!query.hasQueryItem(QStringLiteral("state")) ||
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state_) {
        answer(socket, "400 Bad Request", kNotThisPage);
        return;
    }
    // The query stays encoded, so an escape such as "%2F" inside a value reaches the caller
    // unchanged.
    callback.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
    // The page goes out on its own: the socket outlives the listener until it is flushed.
    socket->setParent(nullptr);
    answer(socket, "200 OK", kDonePage);
    finish(callback);
}

void RedirectListener::answer(QTcpSocket* socket, QByteArray status, const QString& text) {
    socket->setProperty("answered", true);
    // Content-Length counts bytes, so the size is taken after the UTF-8 conversion.
    const QByteArray body = page(text);
    socket->write(QByteArrayLiteral("HTTP/1.1 ") + status +
                  QByteArrayLiteral("\r\nContent-Type: text/html; charset=utf-8\r\n"
                                    "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                                    "Connection: close\r\nContent-Length: ") +
                  QByteArray::number(body.size()) + QByteArrayLiteral("\r\n\r\n") + body);
    // Closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}

void RedirectListener::finish(const QUrl& callback) {
    if (done_) {
        return;
    }
    // Set before the signal, so a cancel() made by a receiver finds the wait already over.
    done_ = true;
    server_->close();
    emit finished(callback);
}

} // namespace corvela
