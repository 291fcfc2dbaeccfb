#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

namespace corvela {

// One file in the Recently-deleted folder ".trash" of the knowledge base, as the "Recently
// deleted" page lists it. The moves in and out of the folder belong to the session
// controller; this value only describes a file and what the page shows of it.
struct TrashedItem {
    enum class Kind { record, document };

    // How long an item stays before it is removed for good.
    static constexpr qint64 keptSeconds = 30 * 86'400;

    QString id; // the deletion entry folder; files deleted together share it
    QDateTime deletedAt;
    QString project; // the project the file came from
    QString name;    // the file's path inside its project folder

    bool operator==(const TrashedItem&) const = default;

    // Whole days until the 30 days are over, rounded up and never below 1: an item deleted
    // a moment ago shows 30, one past its time that is still listed shows 1.
    int daysLeft(const QDateTime& now) const;

    // The name without a trailing ".md" and then ".txt" (any case) and without the record
    // stamp "yyyy-MM-dd HHmm " at its start.
    QString displayName() const;

    // A record when the name begins with the record stamp, else a document.
    Kind kind() const;
};

size_t qHash(const TrashedItem& item, size_t seed = 0);

} // namespace corvela
