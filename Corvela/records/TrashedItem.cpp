/*
 * Works out what a deleted file's entry shows from its stored path and time; one shared stamp
 * pattern decides both the kind and what is cut from the shown name.
 */
#include "records/TrashedItem.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace corvela {

namespace {

const QRegularExpression& recordStamp() {
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    return stamp;
}

} // namespace

int TrashedItem::daysLeft(const QDateTime& now) const {
    // After 36 hours 28.5 days remain, which rounds up to 29.
    double seconds = double(now.msecsTo(deletedAt.addSecs(keptSeconds))) / 1000.0;
    return std::max(1, static_cast<int>(std::ceil(seconds / 86'400)));
}

QString TrashedItem::displayName() const {
    QString shown = name;
    // The order counts: "notes.txt.md" loses both endings, "notes.md.txt" becomes "notes.md".
    for (auto extension : {QLatin1StringView(".md"), QLatin1StringView(".txt")}) {
        if (shown.endsWith(extension, Qt::CaseInsensitive)) {
            shown.chop(extension.size());
        }
    }
    if (auto match = recordStamp().match(shown); match.hasMatch()) {
        shown.remove(0, match.capturedLength());
    }
    return shown;
}

TrashedItem::Kind TrashedItem::kind() const {
    return recordStamp().match(name).hasMatch() ? Kind::record : Kind::document;
}

size_t qHash(const TrashedItem& item, size_t seed) {
    return qHashMulti(seed, item.id, item.deletedAt, item.project, item.name);
}

} // namespace corvela
