/*
 * Moves knowledge base files into a trash folder under the root, brings them back, and deletes
 * them for good on request or once they have expired. A deletion lands in an entry folder whose
 * name starts with its time in seconds, with the project and the file's path inside it below.
 * Moves in both directions go through one helper that keeps a journal while files are in flight,
 * and finishInterruptedMoves turns a leftover journal back into file moves. Restoring and purging
 * end by listing the trash again; moving to the trash and undoing do not, so the list is stale
 * until loadTrash runs.
 */
#include "session/records/TrashControl.h"

#include "records/RecordFiles.h"
#include "records/RecordLock.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "settings/UnreadableFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <expected>

namespace corvela {

namespace {

constexpr auto kTrash = QLatin1StringView(".trash");

// A path inside a project: relative, every component a valid name.
std::expected<QString, QString> checkedInnerPath(const QString& file) {
    // Each component is checked on its own, because the slashes are legal here: "sub/Note.md" is
    // checked as "sub" and "Note.md". The first component refused gives the error.
    const QStringList parts = file.split(u'/');
    for (const QString& part : parts) {
        if (const auto checked = RecordFiles::checkedName(part); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return file;
}

QString invalid(const QString& name) {
    return QStringLiteral("invalid file name / 文件名无效: ") + name;
}

bool isEntryName(const QString& entry) {
    // Digits, a hyphen, then letters or digits, as in "1700000000-3F2A9C". Neither a slash nor a
    // dot fits the form, so an entry name cannot lead into another folder.
    static const QRegularExpression form(QStringLiteral("^\\d+-[A-Za-z0-9]+$"));
    return form.match(entry).hasMatch();
}

// A companion is named by the record's base plus one of these, so "Standup.md" has "Standup
// 转写.md". Restoring and purging find companions by this list alone, so a new kind of companion has
// to be added here.
const QStringList kCompanionSuffixes{QStringLiteral(" 转写.md"), QStringLiteral(" 转写.json"),
                                     QStringLiteral(" 录音.m4a")};

// A file name's base and its extension with the dot (none without a dot in the last part).
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // The comparison also covers a missing dot and a dot that starts the last part. "Note.md"
    // splits into "Note" and ".md", while ".hidden" (dot at 0, limit 0) and "a.b/c" (dot at 1,
    // limit 4) keep the whole name as the base.
    if (dot <= name.lastIndexOf(u'/') + 1) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

// Written into an entry folder before files move in or out of it, and removed once they all
// did: one found at launch is a move that a crash cut off, and it is undone.
constexpr auto kJournal = QLatin1StringView(".moving.json");

// One file's move, both paths absolute.
struct Step {
    QString from;
    QString to;
};

// Where a move of `steps` stopped, and why.
struct StepFailure {
    // The index into the steps; it stays 0 when the journal itself could not be written and no
    // step was tried.
    std::size_t step = 0;
    QString reason;
};

QJsonArray journalOf(const QString& root, const std::vector<Step>& steps) {
    QJsonArray array;
    for (const Step& step : steps) {
        // Paths are stored relative to the root and journalUndos joins them to the current root,
        // so a journal still fits after the whole knowledge base has moved.
        array.append(QJsonArray{QDir(root).relativeFilePath(step.from),
                                QDir(root).relativeFilePath(step.to)});
    }
    return array;
}

// Moves the files in order, the journal `journal` written first; when one cannot move, those
// moved go back. The journal is removed either way.
std::optional<StepFailure> moveTogether(const QString& root, const QString& journal,
                                        const std::vector<Step>& steps) {
    QSaveFile file(journal);
    const QByteArray text = QJsonDocument(journalOf(root, steps)).toJson(QJsonDocument::Compact);
    // The journal has to be on disk under its final name before the first rename, else a crash
    // between two renames would leave nothing to undo them by. QSaveFile puts the file in place
    // only at commit, so a half-written journal does not appear under that name.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return StepFailure{.reason = file.errorString()};
    }
    std::optional<StepFailure> failed;
    std::size_t done = 0;
    for (; done < steps.size(); ++done) {
        const Step& step = steps[done];
        QFile moving(step.from);
        if (!QDir().mkpath(QFileInfo(step.to).absolutePath())) {
            failed =
                StepFailure{.step = done, .reason = QStringLiteral("the folder could not be made")};
            break;
        }
        if (!moving.rename(step.to)) {
            failed = StepFailure{.step = done, .reason = moving.errorString()};
            break;
        }
    }
    if (failed) {
        // The step that failed moved nothing, so the way back starts one before it. With a failure
        // at step 2, done is 2 and the loop reverses step 1, then step 0.
        while (done-- > 0) {
            QFile::rename(steps[done].to, steps[done].from);
        }
    }
    QFile::remove(journal);
    return failed;
}

// Whether `bytes` read as a journal: a list of moves, each two paths.
bool isJournal(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray()) {
        return false;
    }
    const QJsonArray steps = document.array();
    // An empty list passes as a journal with nothing to undo. The size is tested before the two
    // elements are read.
    return std::all_of(steps.begin(), steps.end(), [](const QJsonValue& step) {
        const QJsonArray paths = step.toArray();
        return step.isArray() && paths.size() == 2 && paths[0].isString() && paths[1].isString();
    });
}

// The files below `folder` but `except`, relative to it, for the log.
QStringList filesBelow(const QString& folder, const QString& except) {
    QStringList files;
    // Hidden files are included, so the log also names files that start with a dot.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (path != except) {
            files << QDir(folder).relativeFilePath(path);
        }
    }
    files.sort();
    return files;
}

bool isRecord(const QString& name) {
    return TrashedItem{.name = name}.kind() == TrashedItem::Kind::record;
}

} // namespace

TrashControl::TrashControl(Services& services, KnowledgeControl& knowledge,
                           std::function<void()> scheduleEmbedding, QObject* parent)
    : QObject(parent), services_(services), knowledge_(knowledge),
      scheduleEmbedding_(std::move(scheduleEmbedding)) {}

QString TrashControl::root() const {
    return knowledge_.kbRoot();
}

// Joins the wall clock's seconds and the first six hex digits of a UUID, as in
// "1700000000-3F2A9C". loadTrash reads the time of deletion back from the first part, and the
// second keeps two deletions in the same second apart. A UUID's first hyphen comes after eight
// digits, so the six fit isEntryName.
QString TrashControl::newEntryName() const {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(services_.clock->wall().time_since_epoch())
            .count();
    return QString::number(seconds) + u'-' +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
}

// Moves one file, and a record's companions with it, into an entry folder: the given one, so that
// several files can share an entry, or a new one. Returns false after logging the reason, and true
// when the file is in the trash or was not there to begin with.
bool TrashControl::moveToTrash(const QString& project, const QString& file,
                               const std::optional<QString>& entry) {
    const QString root = this->root();
    auto fail = [&](const QString& reason) {
        services_.logWarning(QStringLiteral("[trash] ") + file + QStringLiteral(" not moved: ") +
                             reason);
        return false;
    };
    const auto name = RecordFiles::checkedName(project).and_then(
        [&](const QString&) { return checkedInnerPath(file); });
    if (!name) {
        return fail(name.error());
    }
    if (entry && !isEntryName(*entry)) {
        return fail(invalid(*entry));
    }
    const QString source = root + u'/' + project + u'/' + file;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // exists() follows links and is false for a link whose target is gone. The second test keeps
    // such a link from being taken for a missing file.
    if (!QFileInfo(source).exists() && !QFileInfo(source).isSymLink()) {
        return true;
    }
    if (canonicalRoot.isEmpty() || !RecordFiles::staysUnder(canonicalRoot, source)) {
        return fail(invalid(project + u'/' + file));
    }

    const QString entryName = entry.value_or(newEntryName());
    const QString entryFolder = root + u'/' + kTrash + u'/' + entryName;
    const QString target = entryFolder + u'/' + project;
    const QString destination = target + u'/' + file;
    // The companions go first and the file last, and a failure puts back what moved: a
    // record is either still whole in its project or whole in Recently deleted.
    std::vector<Step> steps;
    QStringList names;
    // A pass correcting the record's JSON on a worker finishes before it leaves, and finds it
    // gone after.
    std::optional<RecordLock> held;
    // The lock is declared outside this block so that it is held until the function returns,
    // through the moves below and not just while the companions are listed.
    if (TrashedItem{.name = file}.kind() == TrashedItem::Kind::record) {
        if (const auto files = RecordFiles::locate(root, project, file)) {
            held.emplace(files->json);
            for (const QString& companion :
                 {files->transcriptName, files->jsonName, files->audioName}) {
                const QString from = files->transcripts + u'/' + companion;
                if (QFileInfo::exists(from)) {
                    // Companions keep their "transcripts" folder inside the entry, which is where
                    // restoring and purging look for them and what loadTrash leaves out of the
                    // list.
                    steps.push_back({from, target + QStringLiteral("/transcripts/") + companion});
                    names << companion;
                }
            }
        }
    }
    steps.push_back({source, destination});
    if (!QDir().mkpath(entryFolder)) {
        return fail(QStringLiteral("the folder could not be made"));
    }
    if (const auto failed = moveTogether(root, entryFolder + u'/' + kJournal, steps)) {
        if (!entry) {
            QDir(entryFolder).removeRecursively();
        }
        if (failed->reason == u"the folder could not be made") {
            return fail(failed->reason);
        }
        // The file is the last step and names holds one name for each step before it, so the index
        // is valid whenever the failed step is not the last.
        return fail(failed->step + 1 == steps.size()
                        ? QStringLiteral("the file could not be moved")
                        : QStringLiteral("the companion ") + names[qsizetype(failed->step)] +
                              QStringLiteral(" could not be moved"));
    }
    return true;
}

// Checks the item, creates its project if it is gone, picks a free name, moves the files under a
// journal and then refreshes the index and the trash list. There is no return value: a failure is
// logged and handed to the knowledge base as its failure text.
void TrashControl::restoreFromTrash(const TrashedItem& item) {
    const QString root = this->root();
    auto fail = [&](const QString& reason) {
        services_.logWarning(QStringLiteral("[trash] ") + item.name +
                             QStringLiteral(" not restored: ") + reason);
        knowledge_.setKbFailure(reason);
    };
    // The item was listed from a folder that a sync client writes to as well.
    if (!isEntryName(item.id) || !RecordFiles::checkedName(item.project) ||
        !checkedInnerPath(item.name)) {
        fail(invalid(item.project + u'/' + item.name));
        return;
    }
    const std::string project = item.project.toStdString();
    if (std::ranges::none_of(knowledge_.kbProjects(), [&](const pelnor::KbProject& known) {
            return known.name == project;
        })) {
        knowledge_.setKbFailure(knowledge_.createProject(item.project));
        knowledge_.refreshKnowledgeBase();
    }
    const QString entry = root + u'/' + kTrash + u'/' + item.id + u'/' + item.project;
    const QString source = entry + u'/' + item.name;
    const QString folder = root + u'/' + item.project;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The source, the project folder and its transcripts folder are each checked, because files
    // are read from the first and written to the other two. canonicalFilePath() is empty when the
    // root does not exist, and that stops the restore as well.
    if (canonicalRoot.isEmpty() || !RecordFiles::staysUnder(canonicalRoot, source) ||
        !RecordFiles::staysUnder(canonicalRoot, folder) ||
        !RecordFiles::staysUnder(canonicalRoot, folder + QStringLiteral("/transcripts"))) {
        fail(invalid(item.project + u'/' + item.name));
        return;
    }
    const auto [base, extension] = splitExtension(item.name);
    QStringList companions;
    // Only a file directly in its project has companions looked up; one in a subfolder, such as
    // "sub/Note.md", comes back alone.
    if (!base.contains(u'/')) {
        for (const QString& suffix : kCompanionSuffixes) {
            if (QFileInfo::exists(entry + QStringLiteral("/transcripts/") + base + suffix)) {
                companions << suffix;
            }
        }
    }
    // A free name for the file and for every companion it brings, so nothing is replaced.
    auto taken = [&](const QString& candidate) {
        return QFileInfo::exists(folder + u'/' + candidate + extension) ||
               std::ranges::any_of(companions, [&](const QString& suffix) {
                   return QFileInfo::exists(folder + QStringLiteral("/transcripts/") + candidate +
                                            suffix);
               });
    };
    QString newBase = base;
    // The file and its companions share one new base, so that they still belong together. If
    // "Standup.md" or one of the matching companions exists, "Standup (2)" is tried, then "Standup
    // (3)". The number is filled in before the base is joined, so a "%1" in the name itself is
    // left alone.
    for (int n = 2; taken(newBase); ++n) {
        newBase = base + QStringLiteral(" (%1)").arg(n);
    }
    const QString target = folder + u'/' + newBase + extension;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) ||
        (!companions.isEmpty() && !QDir().mkpath(folder + QStringLiteral("/transcripts")))) {
        fail(QStringLiteral("the folder could not be made: ") + QFileInfo(target).absolutePath());
        return;
    }
    // The companions go first and the file last: until the file is back, the record is in
    // Recently deleted whole, and a failure puts back what moved.
    std::vector<Step> steps;
    for (const QString& suffix : companions) {
        steps.push_back({entry + QStringLiteral("/transcripts/") + base + suffix,
                         folder + QStringLiteral("/transcripts/") + newBase + suffix});
    }
    steps.push_back({source, target});
    // The journal lies in the entry folder, above the project, since finishInterruptedMoves looks
    // for it there for moves in either direction.
    const QString journal = root + u'/' + kTrash + u'/' + item.id + u'/' + kJournal;
    if (const auto failed = moveTogether(root, journal, steps)) {
        fail(failed->reason);
        return;
    }
    // Other items of the same entry may still be in it, so the folder goes only if nothing is
    // found to keep it.
    dropEmptyEntry(item.id);
    services_.logInfo(QStringLiteral("[trash] restored ") + item.name + QStringLiteral(" to ") +
                      item.project);
    knowledge_.kb()->reindex();
    knowledge_.refreshKnowledgeBase();
    // The callback is optional and may be empty.
    if (scheduleEmbedding_) {
        scheduleEmbedding_();
    }
    loadTrash();
}

void TrashControl::purgeTrashItems(const std::vector<TrashedItem>& items) {
    const QString root = this->root();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Only files inside Recently deleted go, whatever a listed name says.
    auto remove = [&](const QString& path) {
        if (!canonicalRoot.isEmpty() && RecordFiles::staysUnder(canonicalRoot, path)) {
            QFile::remove(path);
        }
    };
    QStringList ids;
    for (const TrashedItem& item : items) {
        if (!isEntryName(item.id) || !RecordFiles::checkedName(item.project) ||
            !checkedInnerPath(item.name)) {
            // An item with an invalid id, project or name is passed over, and the rest are still
            // purged.
            continue;
        }
        const QString entry = root + u'/' + kTrash + u'/' + item.id + u'/' + item.project;
        remove(entry + u'/' + item.name);
        if (isRecord(item.name)) {
            const QString base = splitExtension(item.name).first;
            for (const QString& suffix : kCompanionSuffixes) {
                remove(entry + QStringLiteral("/transcripts/") + base + suffix);
            }
        }
        // Several items can share an entry. Ids are gathered once each, and the folders are looked
        // at after all the files have been removed.
        if (!ids.contains(item.id)) {
            ids << item.id;
        }
    }
    for (const QString& id : ids) {
        dropEmptyEntry(id);
    }
    services_.logInfo(QStringLiteral("[trash] removed %1 item(s) for good").arg(items.size()));
    loadTrash();
}

// Turns a journal into the moves that reverse it, last step first, with from as the place a file
// went to and to as the place it came from. It touches no files; the caller decides which moves
// still apply.
std::vector<TrashControl::Undo> TrashControl::journalUndos(const QString& root,
                                                           const QByteArray& journal) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QJsonArray steps = QJsonDocument::fromJson(journal).array();
    std::vector<Undo> undos;
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        const QJsonArray step = steps[i].toArray();
        const QString was = QDir::cleanPath(root + u'/' + step[0].toString());
        const QString went = QDir::cleanPath(root + u'/' + step[1].toString());
        // cleanPath resolves "..", so with the root "/data/kb" a stored "../x" becomes "/data/x"
        // and is dropped by the prefix test. That test needs a root without a trailing slash. A
        // step that fails a check is left out and the others are kept.
        if (!was.startsWith(root + u'/') || !went.startsWith(root + u'/') ||
            !RecordFiles::staysUnder(canonicalRoot, was) ||
            !RecordFiles::staysUnder(canonicalRoot, went)) {
            continue;
        }
        undos.push_back({.from = went, .to = was});
    }
    return undos;
}

// Looks for a journal in every entry folder and reverses the moves it lists, whether they led into
// the trash or out of it. Returns the number of files put back.
int TrashControl::finishInterruptedMoves() {
    const QString root = this->root();
    const QDir trash(root + u'/' + kTrash);
    int undone = 0;
    for (const QString& id : trash.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString journal = trash.filePath(id) + u'/' + kJournal;
        QFile file(journal);
        // An entry without a journal was not in the middle of a move.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = file.readAll();
        file.close();
        // A damaged journal cannot say what to undo: it is kept as the evidence of the move,
        // and the files stay where they are, named in the log, for the user to put back.
        std::optional<QString> kept;
        const bool keptOrWhole = UnreadableFile::keepBeforeWriting(
            journal, isJournal, [&](const QString& aside) { kept = aside; });
        if (!keptOrWhole || kept) {
            const QString files =
                filesBelow(trash.filePath(id), kept.value_or(journal)).join(QStringLiteral(", "));
            services_.logWarning(
                QStringLiteral("[trash] the record of an interrupted move in %1 is damaged, %2; "
                               "its files stay where they are: %3")
                    .arg(id,
                         kept ? QStringLiteral("kept as ") + *kept
                              : QStringLiteral("and cannot be kept aside"),
                         files.isEmpty() ? QStringLiteral("none") : files));
            continue;
        }
        const std::vector<Undo> undos = journalUndos(root, text);
        // Each file to where it was, when it left and nothing took its place.
        for (const auto& [from, to] : undos) {
            // The journal lists every planned step, also those the crash came before. Such a file
            // is still at its old place and absent from the new one, so its step is skipped.
            if (QFileInfo::exists(from) && !QFileInfo::exists(to) &&
                QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::rename(from, to)) {
                ++undone;
            }
        }
        QFile::remove(journal);
        // After an undone deletion the entry may have nothing left and goes. After an undone
        // restore it holds its files again and stays.
        dropEmptyEntry(id);
    }
    if (undone > 0) {
        services_.logInfo(
            QStringLiteral("[trash] an interrupted move was undone: %1 file(s)").arg(undone));
    }
    return undone;
}

// Stops at the first regular file it finds at any depth; leftover folders and links do not keep an
// entry.
void TrashControl::dropEmptyEntry(const QString& id) const {
    const QString entry = root() + u'/' + kTrash + u'/' + id;
    QDirIterator it(entry, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isFile() && !it.fileInfo().isSymLink()) {
            return;
        }
    }
    QDir(entry).removeRecursively();
}

// Rebuilds the list from the folders on disk and removes expired entries on the way, so calling it
// can delete files. The signal is sent only when the list differs from the one held.
void TrashControl::loadTrash() {
    const QDateTime now = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall()));
    const QDateTime cutOff = now.addSecs(-TrashedItem::keptSeconds);
    const QDir trash(root() + u'/' + kTrash);
    std::vector<TrashedItem> items;
    for (const QString& entry : trash.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList pieces = entry.split(u'-', Qt::SkipEmptyParts);
        bool number = false;
        const double seconds = pieces.isEmpty() ? 0 : pieces.front().toDouble(&number);
        // Only whole seconds in the range of a date count; anything else is not an entry.
        if (!number || !std::isfinite(seconds) || std::abs(seconds) > 1e13) {
            continue;
        }
        const QDateTime deletedAt =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), QTimeZone::UTC);
        // An entry exactly as old as the limit is still kept; only an older one is removed.
        if (deletedAt < cutOff) {
            QDir(trash.filePath(entry)).removeRecursively();
            services_.logInfo(QStringLiteral("[trash] ") + entry + QStringLiteral(" expired"));
            continue;
        }
        const QDir entryDir(trash.filePath(entry));
        for (const QString& project : entryDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString projectPath = entryDir.filePath(project);
            QStringList names;
            // Walk by hand, so that "transcripts" directly inside the project is skipped.
            QStringList folders{projectPath};
            while (!folders.isEmpty()) {
                const QDir folder(folders.takeFirst());
                for (const QFileInfo& info :
                     folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
                    const QString relative = QDir(projectPath).relativeFilePath(info.filePath());
                    // Links to folders are not followed, so the walk stays inside the entry and
                    // cannot circle. They are not listed either, since isFile() is false for them,
                    // while a link to a file is listed.
                    if (info.isDir() && !info.isSymLink()) {
                        // The path is relative to the project, so only the top folder of that name
                        // is skipped; "sub/transcripts" is walked like any other.
                        if (relative != u"transcripts") {
                            folders << info.filePath();
                        }
                    } else if (info.isFile()) {
                        names << relative;
                    }
                }
            }
            for (const QString& name : names) {
                items.push_back(
                    {.id = entry, .deletedAt = deletedAt, .project = project, .name = name});
            }
        }
    }
    std::ranges::sort(items, [](const TrashedItem& a, const TrashedItem& b) {
        // Newest deletion first. Files of one entry share its time and are then ordered by name.
        return a.deletedAt != b.deletedAt ? a.deletedAt > b.deletedAt : a.name < b.name;
    });
    if (items != trash_) {
        trash_ = std::move(items);
        emit trashChanged();
    }
}

} // namespace corvela
