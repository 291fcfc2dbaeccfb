/*
 * Answers from preset values and records requests, all under one mutex, so a test can change or
 * read them while another thread asks.
 */
#include "platform/desktop/FakeUrlOpener.h"

namespace corvela {

bool FakeUrlOpener::open(const QUrl& url) {
    std::lock_guard lock(mutex_);
    // Recorded even when the answer is false, so opened() lists refused URLs too.
    opened_.append(url);
    return opens_;
}

bool FakeUrlOpener::hasHandler(const QString& mimeType) {
    std::lock_guard lock(mutex_);
    return handlers_.contains(mimeType);
}

void FakeUrlOpener::setOpens(bool opens) {
    std::lock_guard lock(mutex_);
    opens_ = opens;
}

void FakeUrlOpener::setHandlers(QSet<QString> mimeTypes) {
    std::lock_guard lock(mutex_);
    handlers_ = std::move(mimeTypes);
}

QList<QUrl> FakeUrlOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

} // namespace corvela
