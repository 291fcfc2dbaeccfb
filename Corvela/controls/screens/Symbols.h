#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <span>
#include <utility>

namespace corvela {

// The symbols the screens name, each mapped to a freedesktop icon name, drawn from the desktop's
// icon theme (QIcon::fromTheme, QML's `icon.name`). The fallback theme is the distribution's
// Adwaita, so that every icon shows on a desktop whose theme lacks one, or with no theme at all.
// Main thread.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Entry = std::pair<const char*, const char*>;

    // Every symbol and its icon name.
    static std::span<const Entry> table();
    // The icon name of `symbol`; empty for a symbol the table does not hold.
    Q_INVOKABLE static QString icon(const QString& symbol);
    // Makes Adwaita the theme that icons missing from the desktop's theme come from; the
    // program and the screen tests call it once, before the first window.
    static void useFallbackTheme();
};

} // namespace corvela
