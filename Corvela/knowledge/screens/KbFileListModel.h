#pragma once

#include "binding/ListModel.h"
#include "kb/KbFile.h"

#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvela {

// One file of the list.
struct KbFileRow {
    pelnor::KbFile file;
    bool live = false;
    bool picked = false;
    bool operator==(const KbFileRow&) const = default;
};

// The files of the knowledge pane's current project, in the knowledge base's order: each
// with its information line, whether it is the live meeting's record and whether it is
// picked in selection mode. Main thread only.
class KbFileListModel : public CORVELA_LIST_MODEL(KbFileRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the knowledge pane")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        InfoRole,       // "2 kB · 3 chunks · ✓ embedded"
        RichRole,       // a Markdown file
        LiveRole,       // the live meeting's record
        PickedRole,     // picked in selection mode
        VocabularyRole, // the project's vocabulary file, never picked
        RowNameRole,    // "kb-file-" + the name
        DragTextRole,   // what a drag of the row carries
    };

    using ListModel::ListModel;

    void show(std::vector<KbFileRow> rows);
    // The interface language changed: the information lines are read again.
    void retranslate();

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const KbFileRow& row, int role) const override;
};

} // namespace corvela
