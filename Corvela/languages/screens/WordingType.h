#pragma once

#include "languages/Wording.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// Makes Wording known to QML as the value type `wording`, so that views hold the texts view
// models publish and hand them to InterfaceText.
struct WordingType {
    Q_GADGET
    QML_FOREIGN(corvela::Wording)
    QML_VALUE_TYPE(wording)
};

} // namespace corvela
