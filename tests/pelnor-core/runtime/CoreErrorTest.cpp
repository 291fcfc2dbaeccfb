/*
 * Checks the text of core errors, the version string and the handling of a backend that throws.
 * display() puts the prefix of the error's kind before the message, even an empty one. call_chat
 * and call_name catch the exception and pass on its text after "callback: ", so it does not reach
 * their caller.
 */
#include "runtime/CoreError.h"
#include "runtime/BackendError.h"
#include "runtime/ChatBackend.h"
#include "runtime/Version.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pelnor {
namespace {

TEST(CoreError, DisplayTextIsPrefixAndMessage) {
    struct Case {
        CoreError error;
        const char* display;
    };
    const Case cases[] = {
        {CoreError::network("timeout after 30s (api.example)"),
         "network error: timeout after 30s (api.example)"},
        {CoreError::api("401 API key invalid / 无效: no"),
         "api error: 401 API key invalid / 无效: no"},
        {CoreError::unavailable("model not found: /m.gguf"),
         "unavailable: model not found: /m.gguf"},
        {CoreError::refused("x"), "refused: x"},
        {CoreError::internal(""), "internal error: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
    }
}

TEST(CoreVersion, IsZeroOneZero) {
    EXPECT_EQ(core_version(), "0.1.0");
}

// Throws from the call itself instead of returning a future with an error.
class ThrowingBackend : public ChatBackend {
public:
    Future<std::string, BackendError> chat(std::string, std::string, std::uint8_t) override {
        throw std::runtime_error("model crashed");
    }
    std::string name() override { throw std::runtime_error("no name"); }
};

TEST(ChatBackend, AFailureOfTheCallbackBecomesOther) {
    ThrowingBackend backend;
    auto result = call_chat(backend, "s", "u", 1).get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), BackendError::other("callback: model crashed"));
    // The name comes back as plain text with no place for an error, so the failure text is
    // returned instead.
    EXPECT_EQ(call_name(backend), "callback: no name");
}

} // namespace
} // namespace pelnor
