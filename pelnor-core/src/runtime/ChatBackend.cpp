/*
 * Keeps exceptions of the application's callbacks out of the core: both wrappers catch whatever is
 * thrown and pass it to callback_failure(), which turns it into text.
 */
#include "runtime/ChatBackend.h"

#include <exception>

namespace pelnor {

namespace {

std::string callback_failure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("callback: ") + e.what();
    } catch (...) {
        return "callback: unknown failure";
    }
}

} // namespace

Future<std::string, BackendError> call_chat(ChatBackend& backend, std::string system,
                                            std::string user, std::uint8_t priority) {
    try {
        // Only a throw during the call itself is caught here; an error delivered through the
        // returned future passes on unchanged.
        return backend.chat(std::move(system), std::move(user), priority);
    } catch (...) {
        return Future<std::string, BackendError>::ready_with(
            std::unexpected(BackendError::other(callback_failure(std::current_exception()))));
    }
}

std::string call_name(ChatBackend& backend) {
    try {
        return backend.name();
    } catch (...) {
        return callback_failure(std::current_exception());
    }
}

} // namespace pelnor
