#pragma once

#include "platform/desktop/UrlOpener.h"

#include <QList>
#include <QSet>

#include <mutex>

namespace corvela {

// Records what it is asked to open and answers as the test sets it up.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
    bool hasHandler(const QString& mimeType) override;

    void setOpens(bool opens);
    void setHandlers(QSet<QString> mimeTypes);
    QList<QUrl> opened() const;

private:
    mutable std::mutex mutex_;
    bool opens_ = true;
    QSet<QString> handlers_;
    QList<QUrl> opened_;
};

} // namespace corvela
