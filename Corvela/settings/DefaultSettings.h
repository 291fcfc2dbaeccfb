#pragma once

#include "settings/Settings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvela {

// The 33 registered defaults of the application, in registration order, with the given
// default translation target. Every other key is read with its reader's own default.
QList<QPair<QString, QVariant>> defaultSettings(const QString& targetLanguage);

// Run once on the main thread while the session controller is built, before the AI settings
// are first read: settles the default language from `preferredLanguages`, then registers the
// defaults with that language's translation target. Nothing is written into the user's own
// settings except the settled "defaultLanguage".
void registerDefaultSettings(Settings& settings, const QStringList& preferredLanguages);

} // namespace corvela
