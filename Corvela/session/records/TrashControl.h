#pragma once

#include "records/TrashedItem.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace corvela {

class KnowledgeControl;
struct Services;

// Recently deleted: records and documents deleted from the knowledge base wait 30 days in
// ".trash" at its root before they are removed for good. Each deletion is an entry folder
// "<Unix seconds>-<6 upper-case hex digits>" holding the files at their place relative to
// the root, a record's companion transcripts beside it in "transcripts". Main thread only;
// the folders are small.
class TrashControl : public QObject {
    Q_OBJECT

public:
    // Works under the root of the knowledge base now in use; `scheduleEmbedding` asks for
    // vectors of restored passages.
    // The services and the concerns passed in belong to the controller and outlive this one.
    TrashControl(Services& services, KnowledgeControl& knowledge,
                 std::function<void()> scheduleEmbedding, QObject* parent = nullptr);

    // The listed items, latest deletion first, equal times by name.
    const std::vector<TrashedItem>& trash() const { return trash_; }

    // Moves `file` (a path inside the project's folder) of `project` into an entry of
    // ".trash", with a record's companions. `entry` names an entry shared by several files;
    // only a name of the form "<digits>-<letters or digits>" is taken, so that every entry
    // is listed and expires. The companions move first and the file last; when one of them
    // cannot move, those moved go back and the file stays where it was. True when the file
    // was moved or there was nothing to move.
    bool moveToTrash(const QString& project, const QString& file,
                     const std::optional<QString>& entry = std::nullopt);

    // Removes the entries older than 30 days and publishes the others' files.
    void loadTrash();

    // Puts `item` back into its project, made again when it no longer exists, under the
    // first free name of "<base>.<ext>", "<base> (2).<ext>"…, a record with its companions
    // under the same new base. The companions move first and the file last; when any of them
    // cannot move, those moved go back and the item stays in Recently deleted, the reason in
    // the status line. An entry folder left without files is removed.
    void restoreFromTrash(const TrashedItem& item);

    // Deletes `items` for good, a record with its companions; file errors are ignored. Entry
    // folders left without files are removed.
    void purgeTrashItems(const std::vector<TrashedItem>& items);

    // At launch, before the list is loaded: undoes a move into or out of Recently deleted
    // that a crash cut off, so that no record stays split from its companions. The number of
    // files put back.
    int finishInterruptedMoves();

    // A new entry name for the deletion time now.
    [[nodiscard]] QString newEntryName() const;

    // One file's move back out of an interrupted move: from where it went to where it was.
    struct Undo {
        QString from;
        QString to;
        bool operator==(const Undo&) const = default;
    };
    // The moves that undo an entry's journal (a JSON array of [where it was, where it went]
    // pairs relative to `root`, as written before a move), last move first, as paths below
    // `root`. A pair that would reach outside `root`, by its names or through a link, is left
    // out: the journal lies in the knowledge base and may have been edited.
    [[nodiscard]] static std::vector<Undo> journalUndos(const QString& root,
                                                        const QByteArray& journal);

signals:
    void trashChanged();

private:
    QString root() const;
    // Removes the entry folder `id` when no regular file is left in it, hidden ones aside.
    void dropEmptyEntry(const QString& id) const;

    Services& services_;
    KnowledgeControl& knowledge_;
    std::function<void()> scheduleEmbedding_;
    std::vector<TrashedItem> trash_;
};

} // namespace corvela
