/*
 * Hands (tag, text) pairs to the base list model and serves them to QML by role.
 */
#include "import/screens/ImportChoices.h"

namespace corvela {

QHash<int, QByteArray> ImportChoices::roleNames() const {
    return {{TagRole, "tag"}, {LabelRole, "label"}};
}

void ImportChoices::setChoices(std::vector<std::pair<QString, QString>> choices) {
    // Rows are keyed by tag alone, so a new text under the same tag, as after a language switch,
    // is still the same row.
    replaceAll(std::move(choices),
               [](const std::pair<QString, QString>& row) { return row.first; });
}

int ImportChoices::indexOf(const QString& tag) const {
    for (std::size_t i = 0; i < rows().size(); ++i) {
        if (rows()[i].first == tag) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QVariant ImportChoices::roleData(const std::pair<QString, QString>& row, int role) const {
    switch (role) {
    case TagRole:
        return row.first;
    case LabelRole:
        return row.second;
    default:
        return {};
    }
}

} // namespace corvela
