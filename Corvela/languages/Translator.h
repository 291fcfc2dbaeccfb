#pragma once

#include "languages/TranslationError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>

namespace corvela {

// One caption line in, its translation out: the interface of the language-model translator
// and the on-device translator. Held by shared pointer; each implementation says from which
// threads it may be called.
class Translator {
public:
    using Result = std::expected<QString, TranslationError>;

    virtual ~Translator() = default;

    // `context` holds the lines before `text`, oldest first (may be empty); a backend uses
    // as much of it as it can.
    [[nodiscard]] virtual QCoro::Task<Result> translate(QString text, QStringList context) = 0;
};

} // namespace corvela
