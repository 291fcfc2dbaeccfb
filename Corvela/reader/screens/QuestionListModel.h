#pragma once

#include "binding/ListModel.h"
#include "library/RecordDocument.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace corvela {

// One cited source of an answer, as its chip shows it.
struct SourceChip {
    int index = 0;
    QString name;       // "this meeting", or the file's title
    bool cited = false; // a file of the knowledge base, not this meeting
    bool available = false;
    QString help;
    bool operator==(const SourceChip&) const = default;
};

// One question of the side panel, with its answer while open.
struct QuestionRow {
    int id = 0;
    QString question;
    QString answer;
    QString asked; // "Asked at 09:05:00", empty when the moment is unknown
    QList<int> lines;
    std::vector<SourceChip> sources;
    bool expanded = false;
    bool selected = false;
    bool operator==(const QuestionRow&) const = default;
};

// The side panel's questions with their answers, the moment each was asked and the sources
// each answer cites; which answers are open is the list's own. Main thread only.
class QuestionListModel : public CORVELA_LIST_MODEL(QuestionRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the side panel")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        QuestionRole,
        AnswerRole,
        AskedRole,
        LinesRole,
        HasLinesRole,
        SourcesRole, // a list of {index, name, cited, available, help}
        ExpandedRole,
        SelectedRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;

    // Whether a cited file is still in the knowledge base.
    using Resolves = std::function<bool(const RecordDocument::SourceRef&)>;
    [[nodiscard]] static std::vector<QuestionRow> rowsOf(const RecordDocument& doc, int selected,
                                                         const std::set<int>& expanded,
                                                         const Resolves& resolves);
    [[nodiscard]] static SourceChip chipOf(const RecordDocument::SourceRef& source, bool available);

protected:
    QVariant roleData(const QuestionRow& row, int role) const override;
};

} // namespace corvela
