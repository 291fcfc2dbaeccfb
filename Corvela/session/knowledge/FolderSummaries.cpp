/*
 * Turns the cached summaries of a linked folder into a map and back through Qt's JSON classes,
 * judging each entry by itself on reading so that a damaged one does not cost the rest.
 */
#include "session/knowledge/FolderSummaries.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace corvela {

FolderSummaries::Entries FolderSummaries::decode(const QByteArray& bytes) {
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    Entries entries;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        // A missing or non-numeric size becomes -1, which the range test below refuses, so an
        // entry with a summary alone is left out; a size of 0 passes.
        const double size = entry.value("size").toDouble(-1);
        // Past 2^53 a double holds no exact byte count; converting one past 2^63 is undefined.
        if (!entry.value("summary").isString() || !(size >= 0 && size <= 0x1p53) ||
            std::floor(size) != size) {
            continue;
        }
        entries[it.key()] = {static_cast<qint64>(size), entry.value("summary").toString()};
    }
    return entries;
}

QByteArray FolderSummaries::encode(const Entries& entries) {
    QJsonObject object;
    for (const auto& [name, entry] : entries) {
        object.insert(name, QJsonObject{{"size", static_cast<double>(entry.size)},
                                        {"summary", entry.summary}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace corvela
