/*
 * Answers the view's questions about one checklist item, role by role. Nothing is cached: texts
 * are put into the interface language when they are read, so a language change needs no new rows,
 * just a signal that makes the view read again.
 */
#include "start/screens/ReadinessRows.h"

#include "languages/L10n.h"

namespace corvela {

QHash<int, QByteArray> ReadinessRows::roleNames() const {
    return {{IdRole, "itemId"},
            {StateRole, "state"},
            {StateNameRole, "stateName"},
            {TextRole, "text"},
            {FixRole, "fix"},
            {FixTitleRole, "fixTitle"},
            {OffersFixRole, "offersFix"},
            {StopsStartRole, "stopsStart"},
            {ShowsProgressRole, "showsProgress"}};
}

void ReadinessRows::retranslate() {
    // An empty list has no first or last row to name. The two roles listed are the ones whose
    // values depend on the language.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {TextRole, FixTitleRole});
    }
}

QVariant ReadinessRows::roleData(const Readiness::Item& item, int role) const {
    switch (role) {
    case IdRole:
        return item.id;
    case StateRole:
        return QVariant::fromValue(item.state);
    case StateNameRole:
        switch (item.state) {
        case Readiness::State::ok:
            return QStringLiteral("ok");
        case Readiness::State::missing:
            return QStringLiteral("missing");
        case Readiness::State::working:
            return QStringLiteral("working");
        case Readiness::State::blocked:
            return QStringLiteral("blocked");
        }
        // Reached only by a value outside the four states.
        return {};
    case TextRole:
        return item.text.text();
    case FixRole:
        // -1: none; the view offers no button then.
        return item.fix ? static_cast<int>(*item.fix) : -1;
    case FixTitleRole:
        return item.fixTitle ? L10n::text(*item.fixTitle) : QString();
    case OffersFixRole:
        // A working item's button is hidden, so the same download is not pressed twice.
        return item.fix.has_value() && item.fixTitle.has_value() &&
               item.state != Readiness::State::working;
    case StopsStartRole:
        return item.stopsStart;
    case ShowsProgressRole:
        // The bar depends on these literal ids, so an item given another id in the checklist would
        // lose it.
        return item.state == Readiness::State::working &&
               (item.id == u"precise" || item.id == u"local" || item.id == u"speaker");
    default:
        return {};
    }
}

} // namespace corvela
