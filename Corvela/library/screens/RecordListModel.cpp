/*
 * Builds the rows of one project's record list and keeps them in step with the knowledge base's
 * files, the pins, the records' metadata and the running meeting. Every fill goes through build(),
 * which gathers those sources into finished rows, pinned ones first. What differs is how the rows
 * are put in place: refresh() hands them to a keyed diff, setProject() resets the list, and
 * retranslate() changes rows in place where it can. Metadata arrives later than the listing:
 * loadMeta() asks for one record's, and the owner's signal brings it back through refresh().
 */
#include "library/screens/RecordListModel.h"

#include "languages/L10n.h"
#include "library/RecordList.h"
#include "session/Engine.h" // and the parts it owns

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvela {

// The last step fills the list for the first time. No meeting source is set by then, so no row is
// live until setMeetingFile() supplies one and refreshes again.
RecordListModel::RecordListModel(KnowledgeControl& knowledge, ProjectControl& projects,
                                 RecordEditControl& edits, std::function<QDateTime()> now,
                                 QObject* parent)
    : ListModel(parent), knowledge_(knowledge), projects_(projects), edits_(edits),
      now_(std::move(now)) {
    connect(&knowledge_, &KnowledgeControl::kbFilesChanged, this, &RecordListModel::refresh);
    connect(&projects_, &ProjectControl::pinnedChanged, this, &RecordListModel::refresh);
    connect(&edits_, &RecordEditControl::recordMetaChanged, this, &RecordListModel::refresh);
    refresh();
}

void RecordListModel::setProject(const QString& project) {
    if (project == project_) {
        return;
    }
    project_ = project;
    // Sent before the rows are replaced, so a directly connected slot still finds the former
    // project's rows.
    emit projectChanged();
    // Another project's records are another list, not an edit of this one.
    reset(build());
}

void RecordListModel::setQuery(const QString& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    emit queryChanged();
    // Unlike a change of project, a new query goes through the diff: records that match both the
    // old and the new query keep their rows.
    refresh();
}

void RecordListModel::loadMeta(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const pelnor::KbFile& file = rows()[static_cast<std::size_t>(row)].file;
    // Both arguments are new strings, so they stay valid even if the call leads to a refresh that
    // replaces the row `file` refers to.
    edits_.loadRecordMeta(QString::fromStdString(file.project), QString::fromStdString(file.name));
}

QString RecordListModel::rowKey(const Row& row) {
    // The section is part of the key and is translated text, so after a change of language the
    // same record gets another key. That is why retranslate() compares records itself and does not
    // rely on this key.
    return row.section + u'\n' + RecordList::recordKey(row.file);
}

QVariant RecordListModel::roleData(const Row& row, int role) const {
    const QString name = QString::fromStdString(row.file.name);
    switch (role) {
    case KeyRole:
        return RecordList::recordKey(row.file);
    case FileNameRole:
        return name;
    case Qt::DisplayRole:
    case TitleRole: {
        const QString title = RecordList::recordTitle(name);
        return title.isEmpty() ? L10n::text(QStringLiteral("会议 / Meeting")) : title;
    }
    case SectionRole:
        return row.section;
    case PinnedRole:
        return row.pinned;
    case LiveRole:
        return row.live;
    case DateTextRole:
        return row.dateText;
    case MinutesTextRole:
        return row.minutesText;
    case SnippetRole:
        return row.snippet;
    case ObjectNameRole:
        return QStringLiteral("record-") + name;
    case DamagedRole:
        return row.damaged;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    return {{KeyRole, "key"},           {FileNameRole, "fileName"},
            {TitleRole, "title"},       {SectionRole, "section"},
            {PinnedRole, "pinned"},     {LiveRole, "live"},
            {DateTextRole, "dateText"}, {MinutesTextRole, "minutesText"},
            {SnippetRole, "snippet"},   {ObjectNameRole, "rowName"},
            {DamagedRole, "damaged"}};
}

void RecordListModel::retranslate() {
    std::vector<Row> after = build();
    // Leaves the section out on purpose, since its wording is what a change of language alters.
    // Key and pin must match at the same position, and lists of different length are never equal,
    // so any added, removed or moved record leads to the reset below.
    const auto sameRecord = [](const Row& a, const Row& b) {
        return RecordList::recordKey(a.file) == RecordList::recordKey(b.file) &&
               a.pinned == b.pinned;
    };
    if (!std::ranges::equal(rows(), after, sameRecord)) {
        reset(std::move(after));
        return;
    }
    for (std::size_t row = 0; row < after.size(); ++row) {
        changeAt(static_cast<int>(row), std::move(after[row]));
    }
}

void RecordListModel::refresh() {
    replaceAll(build(), &RecordListModel::rowKey);
}

// Makes the whole list anew from the current sources and leaves the model untouched; the callers
// decide how the result replaces the present rows.
std::vector<RecordListModel::Row> RecordListModel::build() const {
    const auto& meta = edits_.recordMeta();
    // The query also searches snippets, so they are collected first under the metadata's own keys.
    // A record without a metadata entry has no snippet to be found by.
    QHash<QString, QString> snippets;
    for (auto it = meta.constBegin(); it != meta.constEnd(); ++it) {
        snippets.insert(it.key(), it->snippet);
    }
    const std::vector<pelnor::KbFile> records =
        RecordList::records(knowledge_.kbFiles(), project_, query_, snippets);
    const QSet<QString> pinned = projects_.pinned();
    // Read once, so that the date texts and the date headings agree even if midnight passes during
    // the fill.
    const QDateTime now = now_();
    const QDate today = now.toLocalTime().date();
    // An empty std::function throws when called, and this one is empty during the constructor's
    // fill; no source counts as no meeting.
    const std::optional<QString> live = meetingFile_ ? meetingFile_() : std::nullopt;
    const auto rowOf = [&](const pelnor::KbFile& file, const QString& section, bool isPinned) {
        Row row{.file = file,
                .section = section,
                .pinned = isPinned,
                .live = live && *live == QString::fromStdString(file.name)};
        if (const auto stamp = RecordList::recordStamp(QString::fromStdString(file.name))) {
            row.dateText = RecordList::rowDateText(stamp->first, stamp->second, today);
        }
        if (const auto found = meta.constFind(RecordList::recordKey(file));
            found != meta.constEnd()) {
            // The duration is in seconds and is cut to whole minutes: 59 gives no text, 150 gives
            // 2.
            if (found->duration && *found->duration >= 60) {
                const QString minutes = QString::number(static_cast<qint64>(*found->duration / 60));
                row.minutesText =
                    L10n::pair(QStringLiteral("%@ 分钟"), QStringLiteral("%@ min"), {minutes});
            }
            row.snippet = found->snippet;
            row.damaged = found->damaged;
        }
        return row;
    };
    std::vector<Row> rows;
    const QString pinnedTitle = L10n::text(QStringLiteral("置顶 / Pinned"));
    for (const pelnor::KbFile& file : records) {
        if (pinned.contains(RecordList::recordKey(file))) {
            rows.push_back(rowOf(file, pinnedTitle, true));
        }
    }
    // Takes the pinned set as well, so that a record listed in the loop above does not get a
    // second row under its date.
    for (const RecordList::DateGroup& group : RecordList::dateGroups(records, pinned, now)) {
        for (const pelnor::KbFile& file : group.files) {
            rows.push_back(rowOf(file, group.title, false));
        }
    }
    return rows;
}

} // namespace corvela
