#pragma once

#include <QObject>
#include <QString>

#include <expected>

namespace corvela {

// A plugin of the program's own (cmake/PelnorPlugins.cmake), holding code whose Qt
// libraries the start does not need: opened on first use, so that the loader maps those
// libraries only then. The plugin file is looked for where Qt looks for plugins
// (QCoreApplication::libraryPaths()), which begin with the program's own folder, where the
// plugins are built and installed. Main thread only.
class ProgramPlugin {
public:
    // The root object of the plugin file `name` (without its suffix) that implements
    // `Interface` (declared with Q_DECLARE_INTERFACE), opened once per process and kept open;
    // the loader's message when it cannot be opened or does not implement it.
    template <class Interface> static std::expected<Interface*, QString> open(const QString& name) {
        auto root = instance(name);
        if (!root) {
            return std::unexpected(root.error());
        }
        if (auto* implementation = qobject_cast<Interface*>(*root)) {
            return implementation;
        }
        return std::unexpected(name + QStringLiteral(" is not the plugin ") +
                               QString::fromLatin1(qobject_interface_iid<Interface*>()));
    }

private:
    static std::expected<QObject*, QString> instance(const QString& name);
};

} // namespace corvela
