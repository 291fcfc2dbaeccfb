#pragma once

#include "runtime/CoreError.h"

#include <QString>

#include <optional>
#include <utility>

namespace corvela {

// Why a line got no translation. The language-model translator passes the core's CoreError
// on unchanged (coreError()); the on-device translator fails with its session errors of the
// domain "Pelnor" (codes 3, 4 and 5), a 20 s timeout, a cancellation, or the description of
// the translation backend's own failure.
class TranslationError {
public:
    enum class Kind { Core, Session, TranslationTimeout, Cancelled, Backend };

    static TranslationError fromCore(pelnor::CoreError error) {
        TranslationError made(Kind::Core, 0, QString::fromStdString(error.display()));
        made.core_ = std::move(error);
        return made;
    }
    // Code 3: "no translation session", 4: "translation session ended", 5: "translation
    // session not available".
    static TranslationError session(int code) {
        const char* description = code == 3   ? "no translation session"
                                  : code == 4 ? "translation session ended"
                                              : "translation session not available";
        return {Kind::Session, code, QString::fromLatin1(description)};
    }
    static TranslationError timeout() {
        return {Kind::TranslationTimeout, 0, QStringLiteral("translation timed out after 20 s")};
    }
    static TranslationError cancelled() {
        return {Kind::Cancelled, 0, QStringLiteral("translation cancelled")};
    }
    static TranslationError backend(QString description) {
        return {Kind::Backend, 0, std::move(description)};
    }

    Kind kind() const { return kind_; }
    // The numeric code of a session error; 0 for the other kinds.
    int code() const { return code_; }
    // "Pelnor" for session errors, empty otherwise.
    QString domain() const { return kind_ == Kind::Session ? QStringLiteral("Pelnor") : QString(); }
    QString description() const { return description_; }
    const std::optional<pelnor::CoreError>& coreError() const { return core_; }

    bool operator==(const TranslationError&) const = default;

private:
    TranslationError(Kind kind, int code, QString description)
        : kind_(kind), code_(code), description_(std::move(description)) {}

    Kind kind_;
    int code_;
    QString description_;
    std::optional<pelnor::CoreError> core_;
};

} // namespace corvela
