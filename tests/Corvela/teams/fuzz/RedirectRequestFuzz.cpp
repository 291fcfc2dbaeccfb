// Fuzz target of the sign-in's redirect listener: the input is what a local program sends to
// its port. The listener answers every request, and ends the sign-in only for a GET of its
// path that carries its state.
#include "platform/websignin/RedirectListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::RedirectListener;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "redirect listener fuzz: %s\n", what);
        std::abort();
    }
}

const QString kState = QStringLiteral("s7Hq2");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_redirect_request";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    auto* listener = new RedirectListener(kState);
    check(listener->listen(), "no port");
    std::optional<QUrl> callback;
    QObject::connect(listener, &RedirectListener::finished,
                     [&callback](const QUrl& url) { callback = url; });
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), listener->redirectUri().port());
    check(client.waitForConnected(5000), "cannot connect");
    client.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    client.flush();
    // The listener answers a whole request line or a head that is too long; anything shorter
    // without a line end waits for more, as a browser's request may, until the client goes.
    QElapsedTimer waited;
    waited.start();
    while (client.state() == QAbstractSocket::ConnectedState && waited.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        client.waitForReadyRead(5);
    }
    client.abort();
    if (callback) {
        check(callback->path() == RedirectListener::kPath, "a sign-in ended on another path");
        check(QUrlQuery(*callback).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) ==
                  kState,
              "a sign-in ended without its state");
    }
    delete listener;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
