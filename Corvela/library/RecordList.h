#pragma once

#include "kb/KbFile.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace corvela {

// What a project's page of the records library lists: its meeting records newest first,
// the pinned ones apart and the others under date headings, and its documents. Pure
// functions of the knowledge base's listing, any thread.
struct RecordList {
    // A date heading with its records in list order.
    struct DateGroup {
        QString title;
        std::vector<pelnor::KbFile> files;
        bool operator==(const DateGroup&) const = default;
    };

    // "project/name": the key of a record's metadata and of its pin.
    [[nodiscard]] static QString recordKey(const pelnor::KbFile& file);
    // A name whose first "/" stands after its first character lies in a linked folder.
    [[nodiscard]] static bool hasFolderPart(const QString& name);
    // A top-level file whose name begins with the record stamp "yyyy-MM-dd HHmm ".
    [[nodiscard]] static bool isRecord(const QString& name);
    // The name less ".md", then less ".txt" (any case), then less its record stamp.
    [[nodiscard]] static QString recordTitle(const QString& name);
    // The local moment of a record's stamp; none without one or for a stamp that is no date.
    [[nodiscard]] static std::optional<QDateTime> recordDate(const QString& name);
    // The same as a day and a time, without the cost of a local moment.
    [[nodiscard]] static std::optional<std::pair<QDate, QTime>> recordStamp(QStringView name);

    // The project's records, newest name first. A non-empty `query` keeps those whose title,
    // or snippet when one was read, contains it, ignoring case.
    [[nodiscard]] static std::vector<pelnor::KbFile>
    records(const std::vector<pelnor::KbFile>& files, const QString& project, const QString& query,
            const QHash<QString, QString>& snippets);
    // The project's top-level documents, the vocabulary file left out, by name ascending.
    [[nodiscard]] static std::vector<pelnor::KbFile>
    documents(const std::vector<pelnor::KbFile>& files, const QString& project);

    // The unpinned records under "今天 / Today", "昨天 / Yesterday", "前 7 天 / Previous 7
    // Days", "前 30 天 / Previous 30 Days", then one heading per month, or "其他 / Other"
    // without a date; the groups in the order of their first record. Headings are shown
    // through L10n; a month reads "2024年3月" or "March 2024" after the interface language.
    [[nodiscard]] static std::vector<DateGroup>
    dateGroups(const std::vector<pelnor::KbFile>& records, const QSet<QString>& pinned,
               const QDateTime& now);
    // A row's date: "HH:mm" today, the weekday and time within 6 days, else the date.
    [[nodiscard]] static QString rowDateText(const QDateTime& date, const QDateTime& now);
    // The same for a day and time on the local calendar, `today` being now's day.
    [[nodiscard]] static QString rowDateText(const QDate& day, const QTime& time,
                                             const QDate& today);
};

} // namespace corvela
