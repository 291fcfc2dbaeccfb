/*
 * Loads plugins by name and remembers each outcome, good or bad, for the life of the process; the
 * table has no lock.
 */
#include "platform/plugins/ProgramPlugin.h"

#include <QHash>
#include <QPluginLoader>

namespace corvela {

std::expected<QObject*, QString> ProgramPlugin::instance(const QString& name) {
    // A plugin that could not be opened is not looked for again.
    static QHash<QString, std::expected<QObject*, QString>> opened;
    if (const auto found = opened.constFind(name); found != opened.constEnd()) {
        return *found;
    }
    QPluginLoader loader(name);
    // The loader's destructor does not unload the plugin, so the root object stays valid after
    // this function returns.
    QObject* root = loader.instance();
    const auto result = root ? std::expected<QObject*, QString>(root)
                             : std::unexpected(QStringLiteral("cannot open the plugin ") + name +
                                               QStringLiteral(": ") + loader.errorString());
    opened.insert(name, result);
    return result;
}

} // namespace corvela
