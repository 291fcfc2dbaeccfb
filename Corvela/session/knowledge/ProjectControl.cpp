/*
 * Applies list actions on projects and files to the knowledge base, the trash and the settings
 * that name projects. A rename goes to the knowledge base first, and the settings and links follow
 * only once it has succeeded. A deletion works the other way round: it moves the files to the
 * trash before the project goes, so it first tests whether the project can be deleted at all. Pins
 * have no copy in memory; they are read from settings on demand and written back through
 * storePinned, which also emits the signal. Outcomes reach the user through KnowledgeControl's
 * status, where nullopt means there is nothing to report.
 */
#include "session/knowledge/ProjectControl.h"

#include "languages/L10n.h"
#include "records/TrashedItem.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/SortOrders.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/records/TrashControl.h"
#include "settings/Settings.h"

#include <QFileInfo>

#include <algorithm>

namespace corvela {

namespace {

// These strings are the persisted keys, so changing one leaves the values users already stored
// unread. The first two hold lists, of "project/name" keys and of project names; the other two
// hold a single project name.
const QString kPinned = QStringLiteral("pinnedRecords");
const QString kOrder = QStringLiteral("projectOrder");
const QString kTarget = QStringLiteral("kbTargetProject");
const QString kLastProject = QStringLiteral("lastProject");

// The TrashedItem is a throwaway with only its name set, built to reuse displayName() so that the
// warning shows titles instead of raw file names.
QString quoted(const QString& name) {
    return QStringLiteral("「") + TrashedItem{.name = name}.displayName() + QStringLiteral("」");
}

} // namespace

// Each function in Links may be empty, so test it before calling it, as the methods below do.
ProjectControl::ProjectControl(Services& services, KnowledgeControl& knowledge, TrashControl& trash,
                               Links links, QObject* parent)
    : QObject(parent), services_(services), knowledge_(knowledge), trash_(trash),
      links_(std::move(links)) {}

// Offsets outside the list match no index and are ignored. Projects moved together keep their
// relative order, whatever order the set yields them in, because the loop walks the list and not
// the set.
void ProjectControl::moveProjects(const QSet<int>& offsets, int destination) {
    QStringList names;
    for (const pelnor::KbProject& project : knowledge_.kbProjects()) {
        names << QString::fromStdString(project.name);
    }
    QStringList moving, staying;
    int before = 0; // moved projects that sat before the destination
    for (int i = 0; i < names.size(); ++i) {
        if (offsets.contains(i)) {
            moving << names[i];
            before += i < destination ? 1 : 0;
        } else {
            staying << names[i];
        }
    }
    // The destination counts positions in the full list, but the insertion happens in the list
    // without the moved projects, so those taken from before it are subtracted. With A B C D,
    // offset 0 and destination 3, before is 1 and at is 2, which gives B C A D. The clamp keeps a
    // destination outside the list at its nearest end.
    const int at = std::clamp<int>(destination - before, 0, static_cast<int>(staying.size()));
    QStringList order = staying.mid(0, at) + moving + staying.mid(at);
    services_.settings->setValue(kOrder, order);
    knowledge_.refreshKnowledgeBase();
    services_.logInfo(QStringLiteral("[kb] project order: ") + order.join(QStringLiteral(", ")));
}

void ProjectControl::renameProject(const QString& oldName, const QString& newName) {
    auto renamed = knowledge_.kb()->rename_project(oldName.toStdString(), newName.toStdString());
    // A refused rename returns before any setting is touched, so the order, the pins and the
    // choices still name the project as it is. The refresh runs on this path too.
    if (!renamed) {
        knowledge_.setKbStatus(errorWording(renamed.error()));
        knowledge_.refreshKnowledgeBase();
        return;
    }
    Settings& settings = *services_.settings;
    // Without a stored order there is no name to replace, and the rename does not create one.
    if (settings.isStored(kOrder)) {
        QStringList order = settings.strings(kOrder);
        if (order.contains(oldName)) {
            for (QString& entry : order) {
                if (entry == oldName) {
                    entry = newName;
                }
            }
            settings.setValue(kOrder, order);
        }
    }
    // The pins and the start screen's choice name the project too: they follow it.
    const QString prefix = oldName + u'/';
    // The slash in the prefix keeps similar names apart: renaming "Lab" to "Site" turns "Lab/a.md"
    // into "Site/a.md" and leaves "Lab2/a.md" alone. Keys go into a second set because the
    // elements of a QSet cannot be edited in place.
    QSet<QString> pins = pinned();
    QSet<QString> carried;
    for (const QString& key : pins) {
        carried.insert(key.startsWith(prefix) ? newName + u'/' + key.mid(prefix.size()) : key);
    }
    // Without a pin in this project both sets are equal, and skipping the store avoids a needless
    // pinnedChanged.
    if (carried != pins) {
        storePinned(carried);
    }
    if (settings.string(kLastProject) == oldName && settings.isStored(kLastProject)) {
        settings.setValue(kLastProject, newName);
    }
    // The target project is changed through KnowledgeControl, unlike the other settings here,
    // which are written directly.
    if (settings.isStored(kTarget) && settings.string(kTarget) == oldName) {
        knowledge_.setTargetProject(newName);
    }
    if (links_.projectRenamed) {
        links_.projectRenamed(oldName, newName);
    }
    knowledge_.setKbStatus(std::nullopt);
    knowledge_.refreshKnowledgeBase();
}

void ProjectControl::deleteProject(const QString& name) {
    const std::string project = name.toStdString();
    // A project the knowledge base will not delete (its last one, or none of that name)
    // keeps its files: the refusal below says why.
    const auto projects = knowledge_.kb()->projects();
    // This must be settled before the first file moves. Were it left to delete_project below, a
    // refusal would come when the files were already in the trash.
    const bool deletable =
        projects.size() > 1 && std::ranges::any_of(projects, [&](const pelnor::KbProject& known) {
            return known.name == project;
        });
    if (deletable) {
        // The loop runs over its own vector, so a change to KnowledgeControl's list during the
        // moves cannot disturb it.
        const std::vector<pelnor::KbFile> files = knowledge_.kbFiles();
        for (const pelnor::KbFile& file : files) {
            if (file.project == project) {
                // A file that cannot move stays; the mover says so in the log.
                trash_.moveToTrash(name, QString::fromStdString(file.name));
            }
        }
        trash_.loadTrash();
    }
    // This is called even when the project was found not to be deletable, because its error
    // supplies the wording for the status. On failure the pins and the last project stay as they
    // are.
    if (auto deleted = knowledge_.kb()->delete_project(project); !deleted) {
        knowledge_.setKbStatus(errorWording(deleted.error()));
        knowledge_.refreshKnowledgeBase();
        return;
    }
    // The folder itself, with anything the mover left, went to Recently deleted too.
    trash_.loadTrash();
    knowledge_.setKbStatus(std::nullopt);
    const QString prefix = name + u'/';
    QSet<QString> pins = pinned();
    // removeIf returns how many keys it dropped, so the pins are stored and signalled only when
    // this project had some.
    const auto dropped = pins.removeIf([&](const QString& key) { return key.startsWith(prefix); });
    if (dropped > 0) {
        storePinned(pins);
    }
    Settings& settings = *services_.settings;
    if (settings.isStored(kLastProject) && settings.string(kLastProject) == name) {
        settings.remove(kLastProject);
    }
    knowledge_.refreshKnowledgeBase();
}

QString ProjectControl::projectDeletionWarning(const QString& name) const {
    const std::string project = name.toStdString();
    QStringList records, documents;
    for (const pelnor::KbFile& file : knowledge_.kbFiles()) {
        if (file.project != project) {
            continue;
        }
        const QString fileName = QString::fromStdString(file.name);
        if (TrashedItem{.name = fileName}.kind() == TrashedItem::Kind::record) {
            records << fileName;
        } else {
            documents << fileName;
        }
    }
    if (records.isEmpty() && documents.isEmpty()) {
        return L10n::pair(QStringLiteral("项目「%@」是空的。"),
                          QStringLiteral("Project \"%@\" is empty."), {name});
    }
    // Only the records are sorted; the documents keep the order in which kbFiles() lists them.
    SortOrders::newestNameFirst(records);
    QStringList parts;
    if (!records.isEmpty()) {
        QStringList titles;
        for (const QString& record : records.mid(0, 5)) {
            titles << quoted(record);
        }
        // The total is stated in the sentence and the rest here: with 7 records the text names 5
        // titles and ends in " and 2 more". With 5 or fewer this is empty.
        const QString more = records.size() > 5 ? L10n::pair(QStringLiteral(" 等 %@ 条"),
                                                             QStringLiteral(" and %@ more"),
                                                             {QString::number(records.size() - 5)})
                                                : QString();
        parts << L10n::pair(
            QStringLiteral("%@ 条会议记录及其转写：%@%@"),
            records.size() == 1 ? QStringLiteral("%@ meeting record with its transcript: %@%@")
                                : QStringLiteral("%@ meeting records with their transcripts: %@%@"),
            {QString::number(records.size()), titles.join(QStringLiteral("、")), more});
    }
    if (!documents.isEmpty()) {
        QStringList titles;
        for (const QString& document : documents.mid(0, 3)) {
            titles << quoted(document);
        }
        parts << L10n::pair(QStringLiteral("%@ 份文档：%@"),
                            documents.size() == 1 ? QStringLiteral("%@ document: %@")
                                                  : QStringLiteral("%@ documents: %@"),
                            {QString::number(documents.size()), titles.join(QStringLiteral("、"))});
    }
    // The early return for an empty project guarantees at least one part here. With both kinds
    // present, the separator of the interface language joins them.
    return L10n::pair(
        QStringLiteral("删除项目「%@」会一并删除 %@。它们会在「最近删除」里保留 30 天。"),
        QStringLiteral(
            "Deleting \"%@\" also deletes %@. They stay in Recently deleted for 30 days."),
        {name, parts.join(L10n::pair(QStringLiteral("；"), QStringLiteral("; ")))});
}

void ProjectControl::addFilesToKnowledgeBase(const QStringList& paths,
                                             const std::optional<QString>& project) {
    const QString into = project.value_or(knowledge_.targetProject());
    std::vector<Wording> failures;
    int added = 0;
    const auto failure = [&](const QFileInfo& info, Wording why) {
        failures.push_back(Wording::pair(QStringLiteral("%@: %@"), QStringLiteral("%@: %@"),
                                         {Wording::value(info.fileName()), std::move(why)}));
    };
    // One bad path does not stop the others: its reason is collected and the loop goes on. Folders
    // never count towards added, since they are handed to the link and report for themselves.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            if (links_.syncLinkedFolder) {
                links_.syncLinkedFolder(path, into);
            } else {
                failure(info, Wording::pair(QStringLiteral("文件夹还不能链接"),
                                            QStringLiteral("folders cannot be linked yet")));
            }
            continue;
        }
        // The path is encoded with QFile::encodeName, the form the file system expects, while the
        // project name is passed as UTF-8.
        auto stored =
            knowledge_.kb()->add_file(QFile::encodeName(path).toStdString(), into.toStdString());
        if (stored) {
            ++added;
        } else {
            failure(info, errorWording(stored.error()));
        }
    }
    knowledge_.refreshKnowledgeBase();
    // Failures take precedence over the success message, so when some files are added and others
    // refused the status lists just the refusals.
    if (!failures.empty()) {
        knowledge_.setKbStatus(Wording::lines(std::move(failures)));
    } else if (added > 0) {
        // The first arg() call fills both places marked %1, so the number appears in the Chinese
        // and the English half.
        knowledge_.setKbStatus(
            Wording::of(QStringLiteral("已添加 %1 个文件到「%2」/ added %1").arg(added).arg(into)));
    } else {
        knowledge_.setKbStatus(std::nullopt);
    }
    if (added > 0 && links_.scheduleEmbedding) {
        links_.scheduleEmbedding();
    }
}

void ProjectControl::removeFiles(const QString& project, const QStringList& names) {
    QStringList moved, left;
    for (const QString& name : names) {
        // The index entry and the pin go only after the file has moved. A file that could not be
        // moved stays in place, indexed and pinned, and is counted in left.
        if (trash_.moveToTrash(project, name)) {
            knowledge_.kb()->remove_file(project.toStdString(), name.toStdString());
            setPinned(project, name, false);
            moved << name;
        } else {
            left << name;
        }
    }
    // Project and names are passed in one arg() call, which fills both places at once, so a
    // project name containing "%3" is not itself replaced.
    services_.logInfo(QStringLiteral("[kb] removed %1 file(s) from %2: %3")
                          .arg(moved.size())
                          .arg(project, moved.join(QStringLiteral(", "))));
    knowledge_.refreshKnowledgeBase();
    trash_.loadTrash();
    knowledge_.setKbStatus(
        left.isEmpty()
            ? std::nullopt
            : std::optional(Wording::pair(
                  QStringLiteral("%@ 个文件没能移到「最近删除」，原样保留"),
                  left.size() == 1
                      ? QStringLiteral(
                            "%@ file could not be moved to Recently deleted and was left in place")
                      : QStringLiteral("%@ files could not be moved to Recently deleted and were "
                                       "left in place"),
                  {QString::number(left.size())})));
}

QSet<QString> ProjectControl::pinned() const {
    const QStringList keys = services_.settings->strings(kPinned);
    return {keys.begin(), keys.end()};
}

void ProjectControl::storePinned(const QSet<QString>& keys) {
    // A QSet has no defined order, so sorting keeps the stored list the same for the same pins.
    // The signal is emitted on every call with no comparison here, which is why callers look for a
    // change first.
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    services_.settings->setValue(kPinned, sorted);
    emit pinnedChanged();
}

void ProjectControl::setPinned(const QString& project, const QString& name, bool pinned) {
    // The parameter hides the method of the same name, hence the explicit this.
    QSet<QString> keys = this->pinned();
    const QString key = project + u'/' + name;
    // The file is already in the wanted state, so nothing is written and no signal goes out.
    if (keys.contains(key) == pinned) {
        return;
    }
    if (pinned) {
        keys.insert(key);
    } else {
        keys.remove(key);
    }
    storePinned(keys);
}

void ProjectControl::carryPin(const QString& fromKey, const QString& toKey) {
    QSet<QString> keys = pinned();
    // remove() returns false when the old key was not pinned; a pin already on the new key then
    // stays untouched.
    if (!keys.remove(fromKey)) {
        return;
    }
    keys.insert(toKey);
    storePinned(keys);
}

} // namespace corvela
