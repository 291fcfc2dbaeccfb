#pragma once

#include "records/RecordLock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvela {

class KnowledgeControl;
class RecordsControl;
struct Services;

// Moving a file of the knowledge base to another project and renaming it, a meeting record
// together with its companion files (the companion transcript, the record JSON and the kept
// recording in the project's "transcripts" folder), its header lines and its title.
//
// Neither ever leaves a record without its companions nor overwrites a file: a target name
// that is taken, for the document or any companion, refuses the step before anything moves;
// a companion that cannot be moved puts back what had moved. Each step is written down
// first in ".record-move.json" at the knowledge base's root, so one that a crash cut off is
// finished (its document reached its new place) or undone (it did not) at the next launch.
//
// Every name from outside goes through RecordFiles. Main thread only; the file work is done
// in place.
class RecordMoveControl : public QObject {
    Q_OBJECT

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        RecordsControl& records;
    };

    RecordMoveControl(Services& services, Parts parts, QObject* parent = nullptr);

    // The pinned set: whether a record key ("project/name") is pinned, and pinning one.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct Pins {
        std::function<bool(const QString& key)> isPinned;
        std::function<void(const QString& project, const QString& name, bool pinned)> setPinned;
    };
    void setPins(Pins pins) { pins_ = std::move(pins); }

    // Moves file `name` of `source` with its companions to `target` and points its project
    // line there. The core's refusal (an unknown project or file, a name taken) or a
    // companion that cannot move shows in kbStatus, and nothing stays moved.
    void moveFileToProject(const QString& name, const QString& source, const QString& target);

    // Renames file `name` of `project` from a new title, keeping the record's date stamp and
    // the file's folder and extension; the heading, the transcript link, the companions and
    // the record JSON's title follow. An existing name is refused with "已有同名记录：%@" /
    // "A record with this name exists: %@"; a document that cannot be read or stored stays
    // as it was.
    void renameRecord(const QString& project, const QString& name, const QString& title);

    // At launch: finishes or undoes the step that a crash cut off; whether there was one.
    bool finishInterruptedMove();

    // The leading "yyyy-MM-dd HHmm " of a name, or the empty text.
    [[nodiscard]] static QString recordStampPrefix(const QString& name);

    // One file's planned move, both ends relative to the root.
    struct Step {
        QString from;
        QString to;
        bool operator==(const Step&) const = default;
    };
    // The step under way, kept in the root's ".record-move.json" until it is done.
    struct Journal {
        QString kind; // "move" or "rename"
        QString project;
        QString target;  // move: the target project
        QString name;    // the document before
        QString newName; // the document after
        QString title;   // rename: the new title of the record JSON
        std::vector<Step> companions;
        bool operator==(const Journal&) const = default;
    };
    // The journal file's bytes as written; none when they do not decode or name anything but
    // one folder for each project and valid names for every part of each path, so that a
    // hand-edited or damaged journal moves nothing outside the projects.
    [[nodiscard]] static std::optional<Journal> decodeJournal(const QByteArray& bytes);
    [[nodiscard]] static QByteArray encodeJournal(const Journal& journal);

signals:
    // File `name` of `project` is now `newName` of `newProject` (renamed or moved).
    void fileMoved(const QString& project, const QString& name, const QString& newProject,
                   const QString& newName);

private:
    [[nodiscard]] QString journalPath() const;
    bool writeJournal(const Journal& journal) const;
    void removeJournal() const;
    [[nodiscard]] std::optional<Journal> readJournal() const;
    // The locks of the records whose JSON `steps` move: a pass correcting one on a worker
    // finishes before the file leaves, and finds it gone after.
    [[nodiscard]] std::vector<RecordLock> holdMovedRecords(const std::vector<Step>& steps) const;
    // Moves each companion, the records held; on a failure puts the moved ones back and says
    // which failed.
    [[nodiscard]] std::optional<QString> moveCompanions(const std::vector<Step>& steps) const;
    void putBack(const std::vector<Step>& steps) const;
    void retitleJson(const QString& path, const QString& title) const;
    [[nodiscard]] std::vector<Step> companionSteps(const QString& fromFolder, const QString& base,
                                                   const QString& toFolder,
                                                   const QString& newBase) const;
    void refused(const QString& newName);
    // A pinned file stays pinned under its new project or name.
    void carryPin(const QString& project, const QString& name, const QString& newProject,
                  const QString& newName) const;

    Services& services_;
    Parts parts_;
    Pins pins_;
};

} // namespace corvela
