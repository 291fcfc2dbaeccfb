#pragma once

#include "binding/ListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// One option of a picker: the value it stores and its text.
struct Choice {
    QString value;
    // A bilingual literal shown as its interface-language side, or, when `plain`, a text from
    // outside (a device's name) shown as it is.
    QString text;
    bool plain = false;
    // The language code whose flag a language's option shows; empty for other options.
    QString flag;

    bool operator==(const Choice&) const = default;
};

// A picker's options in their order, by value (role "value") with their shown text (role
// "text"). Its owner, a section, replaces the options by value whenever its list is made
// again, so only the options that came, went or changed are announced. Main thread only.
class ChoiceRows : public CORVELA_LIST_MODEL(Choice) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings section")

public:
    enum Role { ValueRole = Qt::UserRole + 1, TitleRole, NameRole, FlagRole };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    void setChoices(std::vector<Choice> choices);
    // The row of the option storing `value`; -1 when none does.
    int indexOf(const QString& value) const;
    // The interface language changed: every text is read again.
    void retranslate();

protected:
    QVariant roleData(const Choice& choice, int role) const override;
};

} // namespace corvela
