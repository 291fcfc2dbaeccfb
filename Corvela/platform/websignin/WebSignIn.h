#pragma once

#include "async/CancellationToken.h"
#include "platform/websignin/WebSignInError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>

namespace corvela {

// Shows a web sign-in page of an OAuth provider and waits for the provider to send the
// browser back to the application with the result in the callback address. The Linux
// backend is LoopbackWebSignIn (the system browser and a one-shot listener on 127.0.0.1);
// tests use FakeWebSignIn. Call on the main thread; the wait suspends, never blocks.
class WebSignIn {
public:
    // Builds the sign-in page's address once the redirect address of the run is known; the
    // caller keeps that address for its token exchange, which names it again.
    using PageAddress = std::function<QUrl(const QUrl& redirectUri)>;

    virtual ~WebSignIn() = default;

    // Shows the page that `page` makes for this run's redirect address and returns the
    // callback address that came back carrying `state` in its query (with a code or an
    // error of the provider). Fails with CouldNotStart when the page cannot be shown and
    // with Cancelled once `cancel` is cancelled.
    virtual QCoro::Task<std::expected<QUrl, WebSignInError>>
    authenticate(PageAddress page, QString state, std::shared_ptr<CancellationToken> cancel) = 0;
};

} // namespace corvela
