#pragma once

#include <QString>

namespace corvela {

// A failed model download or check. The store's own failures have the domain "Pelnor" and
// the codes 10 (an HTTP answer outside 200 to 299), 11 (a file that failed its digest
// check) and 12 (a download the user cancelled); failures from elsewhere keep their own domain
// ("network", "file", "hub") and the description they came with. A plain value.
struct ModelStoreError {
    static constexpr int kHttpError = 10;
    static constexpr int kCheckFailed = 11;
    static constexpr int kCancelled = 12;

    QString domain;
    int code = 0;
    QString localizedDescription;

    // 10: "HTTP error downloading " followed by the last path component of the source.
    static ModelStoreError httpError(const QString& sourceUrl);
    // 11: the check message in the interface language.
    static ModelStoreError checkFailed();
    // 12: the user cancelled the download; not an error to show.
    static ModelStoreError cancelled();
    bool isCancellation() const { return domain == QStringLiteral("Pelnor") && code == kCancelled; }
    // A transport failure, such as a refused connection or a transfer cut short.
    static ModelStoreError network(const QString& description);
    // A failure to create, write, close or rename a file.
    static ModelStoreError file(const QString& description);
    // A failure of the speech package's model hub.
    static ModelStoreError hub(const QString& description);

    bool operator==(const ModelStoreError&) const = default;
};

} // namespace corvela
