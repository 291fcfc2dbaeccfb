#pragma once

#include "binding/ListModel.h"
#include "kb/KbFile.h"

#include <QDateTime>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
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
    bool live = false; // the running meeting's record
    QString dateText;
    QString minutesText;
    QString snippet;
    bool damaged = false; // its record JSON does not decode
    bool operator==(const RecordListRow&) const = default;
};

// The records of one project's page, one row per record: the pinned ones first under
// "置顶 / Pinned", then the others newest first under their date headings (the `section`
// role), narrowed by `query` to titles and snippets. Follows the knowledge base's listing,
// the pins and the records' metadata as their owners announce changes, and changes only
// the rows that changed. Main thread only.
class RecordListModel : public CORVELA_LIST_MODEL(RecordListRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // "project/name"
        FileNameRole,
        TitleRole,   // the record's title, or "会议 / Meeting" when it has none
        SectionRole, // "置顶 / Pinned" or the date heading
        PinnedRole,
        LiveRole,        // the running meeting is written into this record
        DateTextRole,    // empty for a record without a valid stamp
        MinutesTextRole, // "12 min" from one minute on, else empty
        SnippetRole,
        ObjectNameRole, // "record-" + the file name
        DamagedRole,    // its record JSON is there and does not decode; it is left as it is
    };

    // `now` gives the moment the date headings count back from.
    RecordListModel(KnowledgeControl& knowledge, ProjectControl& projects, RecordEditControl& edits,
                    std::function<QDateTime()> now, QObject* parent = nullptr);

    QString project() const { return project_; }
    void setProject(const QString& project);
    QString query() const { return query_; }
    void setQuery(const QString& query);

    // The interface language changed: the headings, dates and minutes are made again. The
    // same records keep their rows, so the list stays where the user scrolled it.
    void retranslate();

    // The running meeting's record name, read at every fill; none: no meeting runs.
    void setMeetingFile(std::function<std::optional<QString>()> meetingFile) {
        meetingFile_ = std::move(meetingFile);
        refresh();
    }

    // Reads the duration and snippet of the record at `row` in the background, once; a row
    // asks when it is shown.
    Q_INVOKABLE void loadMeta(int row);

    using Row = RecordListRow;

    QHash<int, QByteArray> roleNames() const override;

    // Names a row for the keyed diff: a record that moves between the pinned section and its
    // date group is another row.
    static QString rowKey(const Row& row);

signals:
    void projectChanged();
    void queryChanged();

protected:
    QVariant roleData(const Row& row, int role) const override;

private:
    void refresh();
    std::vector<Row> build() const;

    KnowledgeControl& knowledge_;
    ProjectControl& projects_;
    RecordEditControl& edits_;
    std::function<QDateTime()> now_;
    std::function<std::optional<QString>()> meetingFile_;
    QString project_;
    QString query_;
};

} // namespace corvela
