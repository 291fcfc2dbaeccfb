/*
 * Turns the record's questions into rows for QML, with the time asked and a chip for each cited
 * source in the interface language. rowsOf() builds rows from the document, the pick, the set of
 * open answers and a lookup for cited files, and calls chipOf() per source. The texts are fixed
 * when the rows are built, so a language change needs new rows.
 */
#include "reader/screens/QuestionListModel.h"

#include "languages/L10n.h"
#include "library/RecordList.h"

#include <QVariantMap>

namespace corvela {

QHash<int, QByteArray> QuestionListModel::roleNames() const {
    return {{IdRole, "itemId"},       {QuestionRole, "question"}, {AnswerRole, "answer"},
            {AskedRole, "asked"},     {LinesRole, "lines"},       {HasLinesRole, "hasLines"},
            {SourcesRole, "sources"}, {ExpandedRole, "expanded"}, {SelectedRole, "selected"}};
}

SourceChip QuestionListModel::chipOf(const RecordDocument::SourceRef& source, bool available) {
    // A source without a project is this meeting itself: it counts as available whatever
    // `available` says, and `cited` stays false.
    if (source.project.isEmpty()) {
        return {.index = source.index,
                .name = L10n::text(QStringLiteral("本次会议 / this meeting")),
                .available = true,
                .help = L10n::text(QStringLiteral(
                    "引用的是本次会议的原话 / Cites this meeting's own transcript"))};
    }
    return {
        .index = source.index,
        .name = RecordList::recordTitle(source.file),
        .cited = true,
        .available = available,
        .help =
            available
                ? L10n::pair(QStringLiteral("打开「%@」"), QStringLiteral("Open \"%@\""),
                             {source.file})
                : L10n::text(QStringLiteral(
                      "这个文件已不在知识库里 / This file is no longer in the knowledge base"))};
}

std::vector<QuestionRow> QuestionListModel::rowsOf(const RecordDocument& doc, int selected,
                                                   const std::set<int>& expanded,
                                                   const Resolves& resolves) {
    std::vector<QuestionRow> rows;
    // Rows and chips keep the document's order, because the panel's openSource() uses their
    // positions as indices into the document.
    for (const RecordDocument::QaEntry& entry : doc.questions) {
        QuestionRow row{.id = entry.id,
                        .question = entry.question,
                        .answer = entry.answer,
                        .lines = QList<int>(entry.lines.begin(), entry.lines.end()),
                        .expanded = expanded.contains(entry.id),
                        .selected = entry.id == selected};
        if (entry.askedAt) {
            // Shown in the machine's local time: a moment of 01:05:00 UTC reads 09:05:00 at UTC+8.
            // Without a moment the text stays empty.
            row.asked =
                L10n::pair(QStringLiteral("问于 %@"), QStringLiteral("Asked at %@"),
                           {entry.askedAt->toLocalTime().toString(QStringLiteral("HH:mm:ss"))});
        }
        for (const RecordDocument::SourceRef& source : entry.sources) {
            // The lookup is asked only for sources with a project. With no lookup given, such a
            // source counts as unavailable.
            row.sources.push_back(
                chipOf(source, source.project.isEmpty() || (resolves && resolves(source))));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QVariant QuestionListModel::roleData(const QuestionRow& row, int role) const {
    switch (role) {
    case IdRole:
        return row.id;
    case QuestionRole:
        return row.question;
    case AnswerRole:
        return row.answer;
    case AskedRole:
        return row.asked;
    case LinesRole:
        return QVariant::fromValue(row.lines);
    case HasLinesRole:
        return !row.lines.isEmpty();
    case SourcesRole: {
        QVariantList chips;
        for (const SourceChip& chip : row.sources) {
            // QML reads a chip by these keys, so a renamed key must be renamed in the delegates
            // too.
            chips.append(QVariantMap{{QStringLiteral("index"), chip.index},
                                     {QStringLiteral("name"), chip.name},
                                     {QStringLiteral("cited"), chip.cited},
                                     {QStringLiteral("available"), chip.available},
                                     {QStringLiteral("help"), chip.help}});
        }
        return chips;
    }
    case ExpandedRole:
        return row.expanded;
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

} // namespace corvela
