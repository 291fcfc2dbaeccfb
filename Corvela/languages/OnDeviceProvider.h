#pragma once

#include <QString>

namespace corvela {

// The "apiProvider" setting's id of the on-device language model; the other ids name the
// HTTP services of AiProvider's table.
inline const QString kOnDeviceProvider = QStringLiteral("apple");

// Whether the stored provider id names the on-device model (an empty id is the default,
// which is that model).
inline bool isOnDeviceProvider(const QString& stored) {
    return stored.isEmpty() || stored == kOnDeviceProvider;
}

} // namespace corvela
