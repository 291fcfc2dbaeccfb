/*
 * Plays the browser's part of a sign-in: open() fetches the page, takes the address from a 302
 * answer and lets the test change it, then follow() requests the stray paths and last the redirect
 * itself. Each request starts in the callback of the one before. open() returns before any answer,
 * so callers wait for `finished`.
 */
#include "BrowserStandIn.h"

#include <QNetworkReply>

namespace corvela::test {

bool BrowserStandIn::open(const QUrl& url) {
    opened.append(url);
    if (!opens) {
        return false;
    }
    get(url, [this](const Visit& page) {
        QUrl redirect = page.location;
        if (!redirect.isValid() || page.status != 302) {
            finished = true;
            return;
        }
        if (changeRedirect) {
            redirect = changeRedirect(redirect);
        }
        follow(redirect, 0);
    });
    return true;
}

// `stray` indexes the next extra request; each answer calls again with the next index until the
// list is used up.
void BrowserStandIn::follow(QUrl redirect, qsizetype stray) {
    if (stray < strayRequests.size()) {
        get(redirect.resolved(QUrl(strayRequests[stray])),
            [this, redirect, stray](const Visit&) { follow(redirect, stray + 1); });
        return;
    }
    get(redirect, [this](const Visit&) { finished = true; });
}

void BrowserStandIn::get(QUrl url, std::function<void(const Visit&)> then) {
    QNetworkRequest request(url);
    // With automatic redirects Qt would follow the 302 itself, and no callback would see its
    // Location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, then] {
        reply->deleteLater();
        const Visit visit{url, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          reply->readAll(), QUrl::fromEncoded(reply->rawHeader("Location"))};
        visits.append(visit);
        then(visit);
    });
}

} // namespace corvela::test
