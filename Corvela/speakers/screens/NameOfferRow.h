#pragma once

#include "speakers/names/NameOffers.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace corvela {

// What the row of name offers under a name field shows (speakers/qml/NameOffers.qml): the offers in
// order, titled by their label or else their name, the highlighted one, and the
// accessibility identifier of every button. The prompt that owns the field sets the offers
// and clears the highlight when the typed text changes; a click hands back the offer's name
// through taken() and leaves the highlight alone. Main thread only.
class NameOfferRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the name prompt")
    // Each offer as {"title": label or name, "name": name}.
    Q_PROPERTY(QVariantList offers READ offerList NOTIFY offersChanged)
    // The highlighted position, -1 for none.
    Q_PROPERTY(int chosen READ chosenIndex WRITE setChosenIndex NOTIFY chosenChanged)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY identifierChanged)

public:
    explicit NameOfferRow(QObject* parent = nullptr);

    void setOffers(std::vector<NameOffers::Offer> offers);
    const std::vector<NameOffers::Offer>& offers() const { return offers_; }
    QVariantList offerList() const;

    std::optional<int> chosen() const { return chosen_; }
    void setChosen(std::optional<int> chosen);
    int chosenIndex() const { return chosen_.value_or(-1); }
    void setChosenIndex(int index);

    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier);

    // A click on the offer at `index`.
    Q_INVOKABLE void take(int index);
    // An arrow key of the field: +1 Down, -1 Up; `composing` while an input method shows
    // uncommitted text in it. Returns whether the key was handled (else it passes on).
    Q_INVOKABLE bool step(int delta, bool composing);

signals:
    void offersChanged();
    void chosenChanged();
    void identifierChanged();
    void taken(const QString& name);

private:
    std::vector<NameOffers::Offer> offers_;
    std::optional<int> chosen_;
    QString identifier_;
};

} // namespace corvela
