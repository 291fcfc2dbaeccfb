#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvela {

// One written message of a Teams chat, as plain text; lists identify a message by `id`.
struct TeamsMessage {
    // The Graph message id.
    QString id;
    // The sender's display name, else the sending application's, else "?".
    QString from;
    // When it was written; absent when unknown.
    std::optional<QDateTime> date;
    // The body as plain text; never empty.
    QString text;

    bool operator==(const TeamsMessage&) const = default;
};

} // namespace corvela
