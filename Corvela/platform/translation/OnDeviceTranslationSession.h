#pragma once

#include "runtime/Future.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>

namespace corvela {

// One translation session of the on-device translator for one language pair. Made by
// OnDeviceTranslation::makeSession and used on the main thread, one translation at a time.
class OnDeviceTranslationSession {
public:
    virtual ~OnDeviceTranslationSession() = default;

    // Readies the pair; fails with a description when the pair cannot be used.
    [[nodiscard]] virtual QCoro::Task<std::expected<void, QString>> prepare() = 0;

    // The translation of `text`, or a description of why there is none. The future
    // completes on the main thread.
    [[nodiscard]] virtual pelnor::Future<QString, QString> translate(const QString& text) = 0;

    // Stops the translation in flight, if any; its future then fails.
    virtual void cancel() = 0;
};

} // namespace corvela
