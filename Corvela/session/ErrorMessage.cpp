/*
 * Both forms take their text from one wording, so they cannot disagree.
 */
#include "session/ErrorMessage.h"

namespace corvela {

QString errorMessage(const pelnor::CoreError& error) {
    return errorWording(error).text();
}

Wording errorWording(const pelnor::CoreError& error) {
    return Wording::of(QString::fromStdString(error.message()));
}

} // namespace corvela
