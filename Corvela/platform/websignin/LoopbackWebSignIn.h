#pragma once

#include "platform/desktop/UrlOpener.h"
#include "platform/websignin/WebSignIn.h"

namespace corvela {

// The web sign-in of a desktop without a sign-in service of its own: the page opens in the
// user's default browser through `opener`, and the provider sends the browser back to a
// RedirectListener on 127.0.0.1 (the redirect address "http://127.0.0.1:<port>/auth", the
// port picked anew for every run). Only a request on that path carrying the run's state ends
// the wait. The user closing the browser tab gives no signal: the owner cancels.
class LoopbackWebSignIn final : public WebSignIn {
public:
    explicit LoopbackWebSignIn(UrlOpener& opener);

    QCoro::Task<std::expected<QUrl, WebSignInError>>
    authenticate(PageAddress page, QString state,
                 std::shared_ptr<CancellationToken> cancel) override;

private:
    UrlOpener& opener_;
};

} // namespace corvela
