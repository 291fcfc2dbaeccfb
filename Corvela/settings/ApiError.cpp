#include "settings/ApiError.h"

namespace corvela {

QString describe(const ApiFailure& failure) {
    if (const auto* api = std::get_if<ApiError>(&failure)) {
        return api->message;
    }
    return std::get<TransportError>(failure).description;
}

} // namespace corvela
