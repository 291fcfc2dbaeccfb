#pragma once

#include "platform/desktop/UrlOpener.h"

namespace corvela {

// Opens through Qt's desktop services (xdg-open or the desktop portal) on the application's
// thread, and asks xdg-mime for the default program of a file type. Needs the
// QGuiApplication; open() from another thread waits for the application thread to run it.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
    bool hasHandler(const QString& mimeType) override;
};

} // namespace corvela
