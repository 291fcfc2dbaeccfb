#pragma once

#include "platform/translation/OnDeviceTranslationSession.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvela {

// On-device translation: Apertium with its installed language pairs on Linux
// (ApertiumTranslation), a fake in tests. Languages are identifiers ("en", "es", "en-US").
// Called on the main thread.
class OnDeviceTranslation {
public:
    enum class Availability {
        Installed,   // the pair works now
        Supported,   // the pair works once its language pack is installed
        Unsupported, // the pair cannot be translated here
    };

    virtual ~OnDeviceTranslation() = default;

    [[nodiscard]] virtual QCoro::Task<Availability> availability(QString source,
                                                                 QString target) = 0;

    // The languages of the installed pairs, each once.
    [[nodiscard]] virtual QCoro::Task<QStringList> supportedLanguages() = 0;

    // A new session for the pair; no source means the source language is detected.
    [[nodiscard]] virtual std::shared_ptr<OnDeviceTranslationSession>
    makeSession(std::optional<QString> source, QString target) = 0;
};

// "installed", "supported" or "unsupported".
QString availabilityName(OnDeviceTranslation::Availability availability);

} // namespace corvela
