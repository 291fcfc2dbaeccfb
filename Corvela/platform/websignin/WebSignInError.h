#pragma once

namespace corvela {

// Why a web sign-in brought no callback address back.
enum class WebSignInError {
    // The page could not be shown: no redirect listener could be opened, or no browser took
    // the address.
    CouldNotStart,
    // The owner cancelled the sign-in (the user closed it, or it waited too long).
    Cancelled,
};

} // namespace corvela
