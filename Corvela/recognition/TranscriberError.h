#pragma once

#include "runtime/CoreError.h"

#include <QString>

#include <optional>
#include <utility>

namespace corvela {

// Why a recognizer did not start. `loadFailed` carries the message that is also its
// description; a core failure keeps the CoreError; an engine failure carries the engine's
// own description unchanged.
class TranscriberError {
public:
    enum class Kind { LoadFailed, Core, Engine };

    static TranscriberError loadFailed(QString message) {
        return {Kind::LoadFailed, std::move(message)};
    }
    static TranscriberError fromCore(pelnor::CoreError error) {
        TranscriberError made(Kind::Core, QString::fromStdString(error.display()));
        made.core_ = std::move(error);
        return made;
    }
    static TranscriberError engine(QString description) {
        return {Kind::Engine, std::move(description)};
    }

    Kind kind() const { return kind_; }
    const QString& description() const { return description_; }
    const std::optional<pelnor::CoreError>& coreError() const { return core_; }

private:
    TranscriberError(Kind kind, QString description)
        : kind_(kind), description_(std::move(description)) {}

    Kind kind_;
    QString description_;
    std::optional<pelnor::CoreError> core_;
};

} // namespace corvela
