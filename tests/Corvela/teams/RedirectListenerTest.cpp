/*
 * Drives a RedirectListener over real loopback sockets and checks which request ends its wait. A
 * request goes out as raw bytes, so malformed input can be sent too, and the answer is read until
 * the listener closes the connection. Results arrive through the finished signal, which each test
 * collects in a list to count emissions as well as inspect the address.
 */
#include "WaitUntil.h"

#include "platform/websignin/RedirectListener.h"

#include <QScopedPointer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using pelnor::test::waitUntil;

namespace corvela::test {
namespace {

// Sends `bytes` to the listener and returns its whole answer.
QByteArray exchange(const QUrl& address, const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(address.host(), address.port());
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(bytes);
    QByteArray answer;
    // The end of the answer is recognised by the disconnect, so a listener that answered but kept
    // the connection open would fail here.
    EXPECT_TRUE(waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    return answer + socket.readAll();
}

TEST(RedirectListener, OnlyAGetOfTheRedirectPathWithTheStateIsAccepted) {
    QScopedPointer<RedirectListener, QScopedPointerDeleteLater> listener(
        new RedirectListener("s-1"));
    ASSERT_TRUE(listener->listen());
    const QUrl address = listener->redirectUri();
    EXPECT_EQ(address.host(), "127.0.0.1");
    EXPECT_EQ(address.path(), "/auth");
    QList<QUrl> finished;
    QObject::connect(listener.data(), &RedirectListener::finished,
                     [&](const QUrl& url) { finished.append(url); });
    // One listener takes these in turn, so a refusal must leave it waiting for the real redirect.
    // "s-1x" catches a comparison by prefix, and the 20,000 bytes without a line end must be
    // refused although no request is ever completed.
    const struct {
        QByteArray request;
        QByteArray status;
    } refused[] = {
        {"POST /auth?code=c&state=s-1 HTTP/1.1\r\n\r\n", "400"},
        {"GET /auth?code=c&state=s-2 HTTP/1.1\r\n\r\n", "400"},
        {"GET /auth?code=c&state=s-1x HTTP/1.1\r\n\r\n", "400"},
        {"GET /other?code=c&state=s-1 HTTP/1.1\r\n\r\n", "404"},
        {"GET http://evil.test/auth?state=s-1 HTTP/1.1\r\n\r\n", "400"},
        {"\x16\x03\x01 not http at all\r\n\r\n", "400"},
        {QByteArray(20'000, 'A'), "400"},
    };
    for (const auto& c : refused) {
        const QByteArray answer = exchange(address, c.request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status)) << c.request.left(60).toStdString();
        EXPECT_TRUE(finished.isEmpty());
    }
    const QByteArray answer =
        exchange(address, "GET /auth?code=c%2B1&state=s-1&session_state=x HTTP/1.1\r\n"
                          "Host: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Cache-Control: no-store"));
    ASSERT_EQ(finished.size(), 1);
    // The query stays encoded: "%2B" decoded too early could later be read as a blank and spoil
    // the code.
    EXPECT_EQ(finished[0].query(QUrl::FullyEncoded), "code=c%2B1&state=s-1&session_state=x");
    EXPECT_EQ(finished[0].port(), address.port());

    // After the accepted redirect a new connection must end by itself, without a second signal.
    QTcpSocket late;
    late.connectToHost(address.host(), address.port());
    ASSERT_TRUE(waitUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(finished.size(), 1);
}

TEST(RedirectListener, CancelEndsTheWaitWithAnEmptyAddress) {
    QScopedPointer<RedirectListener, QScopedPointerDeleteLater> listener(
        new RedirectListener("s-1"));
    ASSERT_TRUE(listener->listen());
    QList<QUrl> finished;
    QObject::connect(listener.data(), &RedirectListener::finished,
                     [&](const QUrl& url) { finished.append(url); });
    // The second cancel must not emit again.
    listener->cancel();
    listener->cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0].isEmpty());
}

} // namespace
} // namespace corvela::test
