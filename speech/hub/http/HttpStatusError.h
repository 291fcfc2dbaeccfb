#pragma once

#include <stdexcept>
#include <string>

namespace pelnor::speech {

// An HTTP status outside 2xx as an error of the domain "HTTP" whose code is the status, with
// the generic description of such an error.
class HttpStatusError : public std::runtime_error {
public:
    static constexpr const char* domain = "HTTP";

    explicit HttpStatusError(int code)
        : std::runtime_error("The operation couldn’t be completed. (HTTP error " +
                             std::to_string(code) + ".)"),
          code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace pelnor::speech
