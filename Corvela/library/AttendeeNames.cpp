/*
 * Cleans participants' names and joins them into one sentence of context. attendeesLine runs each
 * raw name through cleanedPersonName first, so the checks for length, speaker labels and repeats
 * see the cleaned form.
 */
#include "library/AttendeeNames.h"

#include "languages/Graphemes.h"
#include "languages/TextTrim.h"

#include <QRegularExpression>
#include <QSet>

namespace corvela {

QString AttendeeNames::cleanedPersonName(const QString& name) {
    static const QRegularExpression bracketed(
        QStringLiteral("\\s*[\\(（\\[][^\\)）\\]]*[\\)）\\]]"));
    const QString cleaned = QString(name).remove(bracketed).trimmed();
    const QStringList parts = cleaned.split(u',');
    // Exactly one comma counts as "Last, First": "Lee, Ann (Sales)" loses its note and becomes
    // "Ann Lee", while "A, B, C" stays as written.
    if (parts.size() == 2) {
        const QString last = trimBlanks(parts[0]);
        const QString first = trimBlanks(parts[1]);
        if (!last.isEmpty() && !first.isEmpty()) {
            return first + u' ' + last;
        }
    }
    return cleaned;
}

QString AttendeeNames::attendeesLine(const QStringList& names, bool chinese) {
    static const QRegularExpression unnamed(QStringLiteral("^S\\d+$"));
    QStringList accepted;
    QSet<QString> seen;
    for (const QString& raw : names) {
        // The limit counts accepted names, so skipped ones take no place.
        if (accepted.size() == kMaxNames) {
            break;
        }
        const QString name = cleanedPersonName(raw);
        if (name.isEmpty() || Graphemes::count(name) > kMaxNameCharacters ||
            unnamed.match(name).hasMatch()) {
            continue;
        }
        // The folded form is only compared; the list keeps the spelling.
        const QString folded = name.toLower();
        if (seen.contains(folded)) {
            continue;
        }
        seen.insert(folded);
        accepted.append(name);
    }
    if (accepted.isEmpty()) {
        return {};
    }
    if (chinese) {
        return QStringLiteral("参会人：") + accepted.join(u"、") + QStringLiteral("。");
    }
    return QStringLiteral("Attendees: ") + accepted.join(u", ") + u'.';
}

} // namespace corvela
