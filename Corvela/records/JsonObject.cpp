/*
 * Parses bytes and lets through only a top-level object.
 */
#include "records/JsonObject.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace corvela {

std::expected<QJsonObject, QString> parseJsonObject(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Checked first: a failed parse gives a null document, which would otherwise be reported as
    // merely not an object.
    if (error.error != QJsonParseError::NoError) {
        return std::unexpected(error.errorString());
    }
    if (!document.isObject()) {
        return std::unexpected(QStringLiteral("not a JSON object"));
    }
    return document.object();
}

} // namespace corvela
