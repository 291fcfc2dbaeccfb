#pragma once

#include "platform/desktop/UrlOpener.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>

namespace corvela::test {

// The user's browser in a sign-in: opens the sign-in page and follows its redirect to the
// address in its Location header, as a browser does. Before that it can send other requests
// to the redirect's host (another local program probing the port) and change the redirect.
// Everything runs on the main thread's event loop, one request after the other.
class BrowserStandIn final : public QObject, public UrlOpener {
    Q_OBJECT
public:
    struct Visit {
        QUrl url;
        int status = 0;
        QByteArray body;
        QUrl location;
    };

    bool open(const QUrl& url) override;
    bool hasHandler(const QString&) override { return true; }

    // Paths with query ("/favicon.ico", "/auth?code=x&state=y") requested on the redirect's
    // host first.
    QStringList strayRequests;
    // Changes the redirect before it is followed.
    std::function<QUrl(QUrl)> changeRedirect;
    // false: no browser takes the page.
    bool opens = true;

    QList<QUrl> opened;
    // Every request made, in order, with its answer; done once `finished` is true.
    QList<Visit> visits;
    bool finished = false;

private:
    void follow(QUrl redirect, qsizetype stray);
    void get(QUrl url, std::function<void(const Visit&)> then);

    QNetworkAccessManager network_;
};

} // namespace corvela::test
