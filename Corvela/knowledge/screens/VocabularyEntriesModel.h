#pragma once

#include "binding/ListModel.h"
#include "languages/Vocabulary.h"

#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvela {

// The entries of one section of the vocabulary editor (confirmed or suggested), in the order
// of the text, one row per term. Main thread only.
class VocabularyEntriesModel : public CORVELA_LIST_MODEL(Vocabulary::Entry) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the vocabulary editor")

public:
    enum Role {
        TermRole = Qt::UserRole + 1,
        MisheardRole, // "Misheard as: a、b", "" without misheard forms
        NoteRole,     // "" without a note
        SuggestedRole,
    };

    using ListModel::ListModel;

    void show(std::vector<Vocabulary::Entry> entries);
    // The interface language changed: the misheard line is read again.
    void retranslate();

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const Vocabulary::Entry& entry, int role) const override;
};

} // namespace corvela
