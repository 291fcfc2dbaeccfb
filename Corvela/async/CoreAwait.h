#pragma once

#include "runtime/Future.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>

namespace corvela {

// Lets a QCoro coroutine on the main thread await a core Future without blocking the event
// loop; it resumes on the thread of `context` (the application object by default).
//
//   QCoro::Task<> Engine::refresh() {
//       auto answer = co_await awaitCore(client->chat(system, user));
//       ...
//   }
//
// Every wait of the application goes through a pelnor::Clock; a wait whose end is all that
// matters goes through awaitEnd:
//   co_await awaitEnd(clock->sleep(std::chrono::seconds(30)));
template <class T, class E> class CoreAwaiter {
public:
    CoreAwaiter(pelnor::Future<T, E> future, QObject* context)
        : future_(std::move(future)), context_(context) {}

    bool await_ready() const { return future_.ready(); }

    void await_suspend(std::coroutine_handle<> handle) {
        QPointer<QObject> context = context_;
        future_.then([handle, context](const auto&) {
            if (context) {
                QMetaObject::invokeMethod(
                    context, [handle] { handle.resume(); }, Qt::QueuedConnection);
            }
        });
    }

    std::expected<T, E> await_resume() const { return future_.get(); }

private:
    pelnor::Future<T, E> future_;
    QObject* context_;
};

template <class T, class E>
CoreAwaiter<T, E> awaitCore(pelnor::Future<T, E> future,
                            QObject* context = QCoreApplication::instance()) {
    return CoreAwaiter<T, E>(std::move(future), context);
}

// As awaitCore, but resumes through the event queue even when the future is ready by the time
// it is awaited: for work whose answer must never land inside the call that started it (a
// quick worker would otherwise finish first and the coroutine run on without suspending).
template <class T, class E> class QueuedAwaiter : public CoreAwaiter<T, E> {
public:
    using CoreAwaiter<T, E>::CoreAwaiter;
    bool await_ready() const { return false; }
};

template <class T, class E>
QueuedAwaiter<T, E> awaitQueued(pelnor::Future<T, E> future,
                                QObject* context = QCoreApplication::instance()) {
    return QueuedAwaiter<T, E>(std::move(future), context);
}

// Awaits only the end of a future: a sleep, whose result says no more than whether it was cut
// short, or work that reports its own outcome elsewhere.
template <class T, class E> class EndAwaiter : public CoreAwaiter<T, E> {
public:
    using CoreAwaiter<T, E>::CoreAwaiter;
    void await_resume() const {}
};

template <class T, class E>
EndAwaiter<T, E> awaitEnd(pelnor::Future<T, E> future,
                          QObject* context = QCoreApplication::instance()) {
    return EndAwaiter<T, E>(std::move(future), context);
}

} // namespace corvela
