#include "audio/SideSessionFiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>

namespace corvela {

bool useSideSessionFiles() {
    static const bool side = [] {
        if (std::getenv("PELNOR_SIDE_SESSION_FILES")) {
            return true;
        }
        return QCoreApplication::instance() &&
               QCoreApplication::arguments().contains(QStringLiteral("-demoRender"));
    }();
    return side;
}

} // namespace corvela
