/*
 * Builds model store errors from a domain, a code and a text. The store's own three share one
 * domain and have distinct codes; the others use code 0, so there only the domain and description
 * tell failures apart.
 */
#include "recognition/ModelStoreError.h"

#include "languages/L10n.h"

#include <QUrl>

namespace corvela {

namespace {

// isCancellation() compares against its own literal of this text, so both must change together.
constexpr const char* kDomain = "Pelnor";

} // namespace

ModelStoreError ModelStoreError::httpError(const QString& sourceUrl) {
    const QString path = QUrl(sourceUrl).path();
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole path; "a/model.bin" gives
    // "model.bin".
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    return {kDomain, kHttpError, "HTTP error downloading " + last};
}

ModelStoreError ModelStoreError::checkFailed() {
    return {kDomain, kCheckFailed,
            L10n::text(QStringLiteral("下载的文件校验不符，已删除，请重试 / The downloaded file "
                                      "failed its check and was removed. Try again"))};
}

ModelStoreError ModelStoreError::cancelled() {
    return {kDomain, kCancelled, QStringLiteral("The download was cancelled")};
}

ModelStoreError ModelStoreError::network(const QString& description) {
    return {"network", 0, description};
}

ModelStoreError ModelStoreError::file(const QString& description) {
    return {"file", 0, description};
}

ModelStoreError ModelStoreError::hub(const QString& description) {
    return {"hub", 0, description};
}

} // namespace corvela
