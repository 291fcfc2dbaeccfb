#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>

namespace corvela {

// The JSON object that `json` holds, or why it holds none: the parser's error, or
// "not a JSON object" for any other JSON value.
std::expected<QJsonObject, QString> parseJsonObject(const QByteArray& json);

} // namespace corvela
