/*
 * Exposes the answer cards to QML by role name. The page hands over a complete set of rows each
 * time, and roleData reads single values out of them.
 */
#include "asking/screens/AnswerListModel.h"

namespace corvela {

QHash<int, QByteArray> AnswerListModel::roleNames() const {
    return {{QuestionRole, "question"}, {AnswerRole, "answer"}, {FailureRole, "failure"},
            {NoneRole, "none"},         {FromKbRole, "fromKb"}, {SourcesRole, "sources"},
            {DateTextRole, "dateText"}, {CopiedRole, "copied"}, {CanCopyRole, "canCopy"}};
}

void AnswerListModel::setRows(std::vector<AnswerCardRow> rows) {
    // Rows are keyed by the answer's id, which stays the same when a card's date text, titles or
    // copied mark are rebuilt.
    replaceAll(std::move(rows), [](const AnswerCardRow& row) { return row.answer.id.toString(); });
}

QVariant AnswerListModel::roleData(const AnswerCardRow& row, int role) const {
    switch (role) {
    case QuestionRole:
        return row.answer.question;
    case AnswerRole:
        return row.answer.answer;
    case FailureRole:
        return row.answer.failure.value_or(QString());
    case NoneRole:
        return row.answer.none;
    case FromKbRole:
        return row.answer.fromKb;
    case SourcesRole:
        return row.sources;
    case DateTextRole:
        return row.dateText;
    case CopiedRole:
        return row.copied;
    case CanCopyRole:
        // A failed ask has no answer text, so its card offers no copying; ProjectAsk::copy refuses
        // an empty answer by the same test.
        return !row.answer.answer.isEmpty();
    default:
        return {};
    }
}

} // namespace corvela
