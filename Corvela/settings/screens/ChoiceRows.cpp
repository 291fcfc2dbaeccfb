#include "settings/screens/ChoiceRows.h"

#include "languages/L10n.h"

#include <algorithm>

namespace corvela {

QHash<int, QByteArray> ChoiceRows::roleNames() const {
    return {{ValueRole, "value"}, {TitleRole, "title"}, {NameRole, "name"}, {FlagRole, "flag"}};
}

void ChoiceRows::setChoices(std::vector<Choice> choices) {
    replaceAll(std::move(choices), [](const Choice& choice) { return choice.value; });
}

int ChoiceRows::indexOf(const QString& value) const {
    const auto found = std::ranges::find(rows(), value, &Choice::value);
    return found == rows().end() ? -1 : static_cast<int>(found - rows().begin());
}

void ChoiceRows::retranslate() {
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {TitleRole});
    }
}

QVariant ChoiceRows::roleData(const Choice& choice, int role) const {
    switch (role) {
    case ValueRole:
        return choice.value;
    case TitleRole:
    case NameRole:
        return choice.plain ? choice.text : L10n::text(choice.text);
    case FlagRole:
        return choice.flag;
    default:
        return {};
    }
}

} // namespace corvela
