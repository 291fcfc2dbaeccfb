/*
 * Runs one browser sign-in as a coroutine, from opening the port to handing back the callback
 * address. The listener must be listening before the page is built, because its port is part of
 * the redirect address. After that the coroutine sleeps until finished() arrives, by a matching
 * request or by a cancel.
 */
#include "platform/websignin/LoopbackWebSignIn.h"

#include "platform/websignin/RedirectListener.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QScopedPointer>

namespace corvela {

LoopbackWebSignIn::LoopbackWebSignIn(UrlOpener& opener) : opener_(opener) {}

QCoro::Task<std::expected<QUrl, WebSignInError>>
LoopbackWebSignIn::authenticate(PageAddress page, QString state,
                                std::shared_ptr<CancellationToken> cancel) {
    // A token cancelled beforehand opens neither a port nor a browser page.
    if (cancel && cancel->isCancelled()) {
        co_return std::unexpected(WebSignInError::Cancelled);
    }
    QScopedPointer<RedirectListener, QScopedPointerDeleteLater> listener(
        new RedirectListener(state));
    if (!listener->listen()) {
        co_return std::unexpected(WebSignInError::CouldNotStart);
    }
    if (!opener_.open(page(listener->redirectUri()))) {
        co_return std::unexpected(WebSignInError::CouldNotStart);
    }
    // Cancel may come from any thread; the listener is touched on the main thread only.
    QPointer<RedirectListener> target(listener.data());
    std::uint64_t registration = 0;
    if (cancel) {
        // The guarded pointer is captured by value, so a queued cancel that runs after the
        // listener is gone does nothing.
        registration = cancel->onCancel([target] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target] {
                    if (target) {
                        target->cancel();
                    }
                },
                Qt::QueuedConnection);
        });
    }
    const QUrl callback = co_await qCoro(listener.data(), &RedirectListener::finished);
    if (cancel) {
        cancel->removeOnCancel(registration);
    }
    // An empty address is what RedirectListener::cancel() reports.
    if (callback.isEmpty()) {
        co_return std::unexpected(WebSignInError::Cancelled);
    }
    co_return callback;
}

} // namespace corvela
