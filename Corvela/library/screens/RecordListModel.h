#pragma once

#include "kb/KbFile.h"
#include "library/screens/KeyedListModel.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace corvela {

class KnowledgeControl;
class ProjectControl;
class RecordEditControl;

// One row of the record list.
struct RecordListRow {
    pelnor::KbFile file;
    QString section;
    bool pinned = false;
    QString dateText;
    QString minutesText;
    QString snippet;
    bool operator==(const RecordListRow&) const = default;
};

// The records of one project's page, one row per record: the pinned ones first under
// "置顶 / Pinned", then the others newest first under their date headings (the `section`
// role), narrowed by `query` to titles and snippets. Follows the knowledge base's listing,
// the pins and the records' metadata as their owners announce changes, and changes only
// the rows that changed. Main thread only.
class RecordListModel : public KeyedListModel<RecordListRow> {
    Q_OBJECT
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // "project/name"
        FileNameRole,
        TitleRole,   // the record's title, or "会议 / Meeting" when it has none
        SectionRole, // "置顶 / Pinned" or the date heading
        PinnedRole,
        DateTextRole,    // empty for a record without a valid stamp
        MinutesTextRole, // "12 min" from one minute on, else empty
        SnippetRole,
        ObjectNameRole, // "record-" + the file name
    };

    // `now` gives the moment the date headings count back from.
    RecordListModel(KnowledgeControl& knowledge, ProjectControl& projects, RecordEditControl& edits,
                    std::function<QDateTime()> now, QObject* parent = nullptr);

    QString project() const { return project_; }
    void setProject(const QString& project);
    QString query() const { return query_; }
    void setQuery(const QString& query);

    // Reads the duration and snippet of the record at `row` in the background, once; a row
    // asks when it is shown.
    Q_INVOKABLE void loadMeta(int row);

    using Row = RecordListRow;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void projectChanged();
    void queryChanged();

private:
    QString rowId(const Row& row) const override;
    void refresh();
    std::vector<Row> build() const;

    KnowledgeControl& knowledge_;
    ProjectControl& projects_;
    RecordEditControl& edits_;
    std::function<QDateTime()> now_;
    QString project_;
    QString query_;
};

} // namespace corvela
