#pragma once

#include <QString>
#include <QUrl>

namespace corvela {

// Hands files and links to the desktop's own programs: a mail draft's mailto: link to the
// mail program, a calendar file to the calendar. The Linux backend is DesktopUrlOpener; tests
// use FakeUrlOpener. Implementations may be called from any thread.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens `url` with the desktop's program for it; false when none took it.
    [[nodiscard]] virtual bool open(const QUrl& url) = 0;

    // Whether the desktop has a default program for files of `mimeType`.
    [[nodiscard]] virtual bool hasHandler(const QString& mimeType) = 0;
};

} // namespace corvela
