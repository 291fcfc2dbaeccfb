/*
 * Runs a sign-in as a coroutine that records the page and state, then either replies from the
 * script at once or suspends until finish() emits the signal, called by the test or after a
 * cancel.
 */
#include "platform/websignin/FakeWebSignIn.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>

namespace corvela {

QCoro::Task<FakeWebSignIn::Reply>
FakeWebSignIn::authenticate(PageAddress page, QString state,
                            std::shared_ptr<CancellationToken> cancel) {
    const QUrl address = page(redirectUri());
    pages_.append(address);
    states_.append(state);
    if (script_) {
        co_return script_(address, state);
    }
    QPointer<FakeWebSignIn> self(this);
    std::uint64_t registration = 0;
    if (cancel) {
        registration = cancel->onCancel([self] {
            // Queued, so finish() runs from the application's event loop and not inside the cancel
            // call. By then the object may be gone or the run over, hence both checks.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self && self->waiting_) {
                        self->finish(std::unexpected(WebSignInError::Cancelled));
                    }
                },
                Qt::QueuedConnection);
        });
    }
    waiting_ = true;
    const Reply reply = co_await qCoro(this, &FakeWebSignIn::finished);
    if (cancel) {
        cancel->removeOnCancel(registration);
    }
    co_return reply;
}

void FakeWebSignIn::finish(const Reply& reply) {
    waiting_ = false;
    emit finished(reply);
}

} // namespace corvela
