#include "session/ErrorMessage.h"

namespace corvela {

QString errorMessage(const pelnor::CoreError& error) {
    return QString::fromStdString(error.message());
}

} // namespace corvela
