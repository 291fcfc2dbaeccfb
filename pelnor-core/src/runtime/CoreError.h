#pragma once

#include <expected>
#include <string>

namespace pelnor {

// The single error of every fallible core operation. The kind says what sort of failure it
// was; the message says what happened, in the words of the operation that failed. The
// application shows display() to the user as it is.
class CoreError {
public:
    enum class Kind { Network, Api, Unavailable, Refused, Internal };

    CoreError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    static CoreError network(std::string message) { return {Kind::Network, std::move(message)}; }
    static CoreError api(std::string message) { return {Kind::Api, std::move(message)}; }
    static CoreError unavailable(std::string message) {
        return {Kind::Unavailable, std::move(message)};
    }
    static CoreError refused(std::string message) { return {Kind::Refused, std::move(message)}; }
    static CoreError internal(std::string message) { return {Kind::Internal, std::move(message)}; }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    // "network error: ", "api error: ", "unavailable: ", "refused: " or "internal error: "
    // followed by the message, with nothing after it.
    std::string display() const;

    bool operator==(const CoreError&) const = default;

private:
    Kind kind_;
    std::string message_;
};

template <class T> using CoreResult = std::expected<T, CoreError>;

} // namespace pelnor
