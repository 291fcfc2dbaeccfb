/*
 * Holds the offers, the highlighted position and the identifier that the row reads, and emits a
 * change signal from a setter just when the value differs, so bindings are not evaluated again for
 * nothing. Arrow keys go through step() to NameOfferKeys and come back through setChosen(); a
 * click goes through take(), which emits and stores nothing.
 */
#include "speakers/screens/NameOfferRow.h"

#include "speakers/names/NameOfferKeys.h"

#include <QVariantMap>

namespace corvela {

NameOfferRow::NameOfferRow(QObject* parent) : QObject(parent) {}

void NameOfferRow::setOffers(std::vector<NameOffers::Offer> offers) {
    if (offers == offers_) {
        return;
    }
    offers_ = std::move(offers);
    emit offersChanged();
}

QVariantList NameOfferRow::offerList() const {
    QVariantList list;
    for (const auto& offer : offers_) {
        list.append(QVariantMap{{QStringLiteral("title"), offer.label.value_or(offer.name)},
                                {QStringLiteral("name"), offer.name}});
    }
    return list;
}

void NameOfferRow::setChosen(std::optional<int> chosen) {
    if (chosen == chosen_) {
        return;
    }
    chosen_ = chosen;
    emit chosenChanged();
}

void NameOfferRow::setChosenIndex(int index) {
    // Any negative index means no highlight: −5 stores nullopt just as −1 does.
    setChosen(index < 0 ? std::nullopt : std::optional<int>(index));
}

void NameOfferRow::setIdentifier(const QString& identifier) {
    if (identifier == identifier_) {
        return;
    }
    identifier_ = identifier;
    emit identifierChanged();
}

void NameOfferRow::take(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < offers_.size()) {
        emit taken(offers_[static_cast<std::size_t>(index)].name);
    }
}

bool NameOfferRow::step(int delta, bool composing) {
    // The key rule works on a copy, so chosen_ changes only in setChosen() and chosenChanged() is
    // not missed.
    std::optional<int> chosen = chosen_;
    const bool handled =
        NameOfferKeys::step(static_cast<int>(offers_.size()), chosen, delta, composing);
    setChosen(chosen);
    return handled;
}

} // namespace corvela
