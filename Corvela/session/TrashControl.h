#pragma once

#include "records/TrashedItem.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace corvela {

struct Services;

// Recently deleted: records and documents deleted from the knowledge base wait 30 days in
// ".trash" at its root before they are removed for good. Each deletion is an entry folder
// "<Unix seconds>-<6 upper-case hex digits>" holding the files at their place relative to
// the root, a record's companion transcripts beside it in "transcripts". Main thread only;
// the folders are small.
class TrashControl : public QObject {
    Q_OBJECT

public:
    // `root` gives the knowledge base's root now in use.
    TrashControl(Services& services, std::function<QString()> root, QObject* parent = nullptr);

    // The listed items, latest deletion first, equal times by name.
    const std::vector<TrashedItem>& trash() const { return trash_; }

    // Moves `file` (a path inside the project's folder) of `project` into an entry of
    // ".trash", with a record's companions. `entry` names an entry shared by several files;
    // only a name of the form "<digits>-<letters or digits>" is taken, so that every entry
    // is listed and expires. True when the file was moved or there was nothing to move.
    bool moveToTrash(const QString& project, const QString& file,
                     const std::optional<QString>& entry = std::nullopt);

    // Removes the entries older than 30 days and publishes the others' files.
    void loadTrash();

    // A new entry name for the deletion time now.
    [[nodiscard]] QString newEntryName() const;

signals:
    void trashChanged();

private:
    Services& services_;
    std::function<QString()> root_;
    std::vector<TrashedItem> trash_;
};

} // namespace corvela
