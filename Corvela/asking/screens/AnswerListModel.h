#pragma once

#include "asking/ProjectAnswer.h"
#include "binding/ListModel.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// One answer card as the project ask page shows it: the kept answer, its sources with their
// titles and whether the knowledge base lists their files, its time in the interface's
// locale, and whether it was just copied.
struct AnswerCardRow {
    ProjectAnswer answer;
    // One map per source: number, title, quote, linked.
    QVariantList sources;
    QString dateText;
    bool copied = false;
    bool operator==(const AnswerCardRow&) const = default;
};

// The kept answers of a project, oldest first; only answers that came, went or changed are
// announced. Main thread only.
class AnswerListModel : public CORVELA_LIST_MODEL(AnswerCardRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the project ask page")

public:
    enum Role {
        QuestionRole = Qt::UserRole + 1,
        AnswerRole,  // Markdown
        FailureRole, // "" for none
        NoneRole,    // nothing in the project answers it
        FromKbRole,
        SourcesRole,
        DateTextRole,
        CopiedRole,
        CanCopyRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<AnswerCardRow> rows);

protected:
    QVariant roleData(const AnswerCardRow& row, int role) const override;
};

} // namespace corvela
