#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvela {

// The known names offered under a name field while the user types: how well a name fits
// the typed text, the offers in order, and the known form of a typed name. Pure functions;
// any thread. The arrow keys that move through the offers are NameOfferKeys.
class NameOffers {
public:
    // One offer: `label` is shown instead of the name when present; a click hands back the
    // name.
    struct Offer {
        std::optional<QString> label;
        QString name;
        bool operator==(const Offer&) const = default;
    };

    // How well `name` fits the typed text, 0 (best) to 3, or nullopt when it does not.
    [[nodiscard]] static std::optional<int> nameRank(const QString& name, const QString& typed);
    // The candidates that fit, best rank first and in the candidates' order within a rank,
    // each once, at most `limit`.
    [[nodiscard]] static QStringList nameSuggestions(const QString& typed,
                                                     const QStringList& candidates, int limit);
    // The trimmed text, or the one candidate it equals with case, accents and width ignored.
    [[nodiscard]] static QString canonicalName(const QString& typed, const QStringList& candidates);
};

} // namespace corvela
