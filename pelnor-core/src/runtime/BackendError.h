#pragma once

#include <string>

namespace pelnor {

// The error that the application's ChatBackend returns to the core. The language-model
// client turns it into a CoreError.
class BackendError {
public:
    enum class Kind { Refused, Unavailable, Busy, Other };

    BackendError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    static BackendError refused(std::string message) { return {Kind::Refused, std::move(message)}; }
    static BackendError unavailable(std::string message) {
        return {Kind::Unavailable, std::move(message)};
    }
    static BackendError busy(std::string message) { return {Kind::Busy, std::move(message)}; }
    static BackendError other(std::string message) { return {Kind::Other, std::move(message)}; }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    bool operator==(const BackendError&) const = default;

private:
    Kind kind_;
    std::string message_;
};

} // namespace pelnor
