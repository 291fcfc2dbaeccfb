/*
 * Brings the text documents of folders elsewhere on disk into a project as copies, and keeps those
 * copies in step with the originals. A sync gathers the sizes already known on the main thread,
 * compares and copies on a blocking thread, then returns to the main thread to trash what is gone,
 * remember the link, reindex and report. The links live in the settings and are decoded anew for
 * each use, so a change counts only once the whole list is saved. The originals are only read;
 * unlinking trashes the copies and forgets the link.
 */
#include "session/knowledge/FolderLinkControl.h"

#include "async/CoreAwait.h"
#include "kb/KnowledgeBase.h"
#include "languages/Wording.h"
#include "records/RecordFiles.h"
#include "records/RecordWriter.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/records/TrashControl.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <ranges>
#include <set>

namespace corvela {

namespace {

const QString kLinksKey = QStringLiteral("kbFolderLinks");

// What one copy of an original folder did.
struct Copy {
    // Every document the scan found, including those left alone as unchanged and those that
    // failed. Zero makes the sync stop before it changes anything.
    int documents = 0;
    // Written in this run, by knowledge base name: folder name, slash, path within the original.
    // The next list uses the same form.
    QStringList copied;
    QStringList gone;
    int other = 0;
    // The folder held more documents than are taken from one folder.
    bool cutShort = false;
    // The files not taken, each with its reason, for the log.
    std::vector<KbFolders::Refused> failures;
};

// Checks each part between slashes by itself, so "notes/2024/a.md" takes three checks and one bad
// part refuses the whole path. On success the path comes back unchanged.
std::expected<QString, QString> checkedPath(const QString& path) {
    for (const QString& part : path.split(u'/')) {
        if (const auto checked = RecordFiles::checkedName(part); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return path;
}

// Returns the reason for a failure; no value means the copy was written. The caller puts the
// reason in the log beside the relative path.
std::optional<QString> copyDocument(const KbFolders::SourceFile& source, const QString& target,
                                    const QString& canonicalRoot) {
    if (const auto checked = checkedPath(source.relative); !checked) {
        return checked.error();
    }
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent) || !RecordFiles::staysUnder(canonicalRoot, parent)) {
        return QStringLiteral("the folder could not be made");
    }
    QFile file(source.path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    // readAll also returns what it got before an error, so the bytes alone can't tell a short read
    // from a short file. The error must be looked at before they replace a good copy.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return file.errorString();
    }
    // The decoded text is thrown away: decoding only tests the bytes, which are then written
    // exactly as read. Stateless makes a sequence cut off at the end count as an error; a file
    // ending in the first two bytes of a three-byte character is refused.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (utf8.hasError()) {
        return QStringLiteral("not UTF-8 text");
    }
    return RecordWriter::replaceFile(target, bytes);
}

// Off the main thread: the file system and its own copies of what it is given.
Copy copyFolder(const QString& original, const QString& targetFolder, const QString& name,
                const std::map<QString, qint64>& known, const QString& canonicalRoot) {
    const KbFolders::Scan scan = KbFolders::scan(original);
    Copy copy{.documents = static_cast<int>(scan.documents.size()),
              .other = scan.other,
              .cutShort = scan.cutShort};
    copy.failures = scan.refused;
    // A document counts as seen before its copy is tried, so one that fails to copy this time is
    // not taken for gone and its earlier copy stays.
    std::set<QString> seen;
    for (const KbFolders::SourceFile& source : scan.documents) {
        const QString document = name + u'/' + source.relative;
        seen.insert(document);
        const QString target = targetFolder + u'/' + source.relative;
        const QFileInfo copied(target);
        const auto size = known.find(document);
        // Skipped only if the known size matches, the copy exists and it is no older than the
        // original. With 1200 bytes on both sides and a copy from 10:05, an original changed at
        // 10:00 is skipped, while one changed at 10:10 is copied again despite the equal size.
        if (size != known.end() && size->second == source.size && copied.exists() &&
            copied.lastModified() >= source.modified) {
            continue;
        }
        if (const auto failed = copyDocument(source, target, canonicalRoot)) {
            copy.failures.push_back({source.relative, *failed});
            continue;
        }
        copy.copied << document;
    }
    // The index document lies among the copies without coming from the original, so without this
    // exception a sync would list it as gone.
    const QString index = name + u'/' + KbFolders::indexFileName();
    // A document in what could not be looked at may still be there.
    const auto unknown = [&](const QString& document) {
        // An entry covers itself and everything below it. With the name "Work", the entry "notes"
        // covers "Work/notes" and "Work/notes/a.md" but not "Work/notes2.md", because the slash is
        // part of the prefix.
        return std::ranges::any_of(scan.unknown, [&](const QString& entry) {
            const QString path = name + u'/' + entry;
            return document == path || document.startsWith(path + u'/');
        });
    };
    // Only a document that left the original is gone: one still there but not taken this
    // time (past the cap, grown past the size limit) keeps its copy.
    const auto stillThere = [&](const QString& document) {
        // Cuts off the folder name and its slash to get back to the path in the original: with
        // "Work", "Work/notes/a.md" loses five characters and becomes "notes/a.md".
        return QFileInfo::exists(original + u'/' + document.mid(name.size() + 1));
    };
    // Only names are collected here. Moving them to the trash is left to syncLinkedFolder, back on
    // the main thread.
    for (const auto& [document, size] : known) {
        if (!seen.contains(document) && document != index && !unknown(document) &&
            !stillThere(document)) {
            copy.gone << document;
        }
    }
    return copy;
}

} // namespace

FolderLinkControl::FolderLinkControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

FolderLinkControl::~FolderLinkControl() {
    // Each sync also holds a QPointer to this object and looks at it again after the copying, so
    // one that resumes late ends without touching it.
    for (const MainTask& sync : syncs_) {
        sync.cancel();
    }
}

std::vector<KbFolders::Link> FolderLinkControl::folderLinks() const {
    return KbFolders::decodeLinks(services_.settings->bytes(kLinksKey));
}

void FolderLinkControl::saveFolderLinks(const std::vector<KbFolders::Link>& links) {
    services_.settings->setValue(kLinksKey, KbFolders::encodeLinks(links));
}

void FolderLinkControl::rememberFolderLink(const QString& path, const QString& project,
                                           const QString& folder) {
    // Project and folder together identify a link, so an earlier one for the same pair is
    // replaced, never doubled. The new link goes to the end of the list with the current time as
    // its sync time.
    std::vector<KbFolders::Link> links = folderLinks();
    std::erase_if(links, [&](const KbFolders::Link& link) {
        return link.project == project && link.folder == folder;
    });
    // Nothing like a security-scoped bookmark here: the path alone finds the folder again.
    links.push_back(
        {.project = project,
         .folder = folder,
         .path = path,
         .bookmark = std::nullopt,
         .syncedAt = QDateTime::fromStdTimePoint(
             std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall()))});
    saveFolderLinks(links);
}

std::optional<KbFolders::Link> FolderLinkControl::findFolderLink(const QString& project,
                                                                 const QString& folder) const {
    for (KbFolders::Link& link : folderLinks()) {
        if (link.project == project && link.folder == folder) {
            return std::move(link);
        }
    }
    return std::nullopt;
}

void FolderLinkControl::projectRenamed(const QString& oldName, const QString& newName) {
    std::vector<KbFolders::Link> links = folderLinks();
    bool moved = false;
    for (KbFolders::Link& link : links) {
        // The stored index summary carries the project in its file name and has to move along, or
        // it would not be found under the new name. A failed rename is ignored, since there may be
        // no summary yet. The folder keeps its name.
        if (link.project == oldName) {
            (void)QFile::rename(folderIndexSummaryFile(oldName, link.folder),
                                folderIndexSummaryFile(newName, link.folder));
            link.project = newName;
            moved = true;
        }
    }
    if (moved) {
        saveFolderLinks(links);
    }
}

QStringList FolderLinkControl::linkedFolders(const QString& project) const {
    QStringList folders;
    // Derived from the documents, not from the saved links: any first path part counts as a
    // folder. "notes/a.md" and "notes/b/c.md" give "notes" once, and "a.md" gives nothing.
    for (const pelnor::KbFile& file : parts_.knowledge.kbFiles()) {
        const QString name = QString::fromStdString(file.name);
        const qsizetype slash = name.indexOf(u'/');
        if (QString::fromStdString(file.project) == project && slash > 0 &&
            !folders.contains(name.left(slash))) {
            folders << name.left(slash);
        }
    }
    std::ranges::sort(folders, KbFolders::standardOrder);
    return folders;
}

std::vector<pelnor::KbFile> FolderLinkControl::folderFiles(const QString& project,
                                                           const QString& folder) const {
    // The slash belongs to the prefix, so the folder "notes" does not take in "notes2/a.md".
    const QString prefix = folder + u'/';
    const QString index = prefix + KbFolders::indexFileName();
    std::vector<pelnor::KbFile> files;
    for (const pelnor::KbFile& file : parts_.knowledge.kbFiles()) {
        if (QString::fromStdString(file.project) == project &&
            QString::fromStdString(file.name).startsWith(prefix)) {
            files.push_back(file);
        }
    }
    std::ranges::sort(files, [&](const pelnor::KbFile& a, const pelnor::KbFile& b) {
        const QString first = QString::fromStdString(a.name);
        const QString second = QString::fromStdString(b.name);
        // When exactly one of the two is the index document, it goes first. All other pairs,
        // including the index compared with itself, fall through to the path order, which keeps
        // the comparison consistent for the sort.
        if ((first == index) != (second == index)) {
            return first == index;
        }
        return KbFolders::pathOrder(first, second);
    });
    return files;
}

void FolderLinkControl::setFolderWork(std::optional<FolderWork> work) {
    // Setting the same work again emits nothing. No value means that no folder work is running.
    if (work != folderWork_) {
        folderWork_ = std::move(work);
        emit folderWorkChanged();
    }
}

QString FolderLinkControl::folderIndexSummaryFile(const QString& project,
                                                  const QString& folder) const {
    // Both names become one flat file name joined by the full-width slash U+FF0F. Project "Work"
    // and folder "notes" give "Work／notes.json"; a plain slash in either name is replaced too, so
    // it can't turn into a subfolder.
    QString name = project + QChar(0xFF0F) + folder;
    name.replace(u'/', QChar(0xFF0F));
    return services_.folders.data + QStringLiteral("/folder-index/") + name +
           QStringLiteral(".json");
}

QCoro::Task<bool> FolderLinkControl::syncLinkedFolder(QPointer<FolderLinkControl> self,
                                                      QString path,
                                                      std::optional<QString> givenProject,
                                                      std::optional<QString> givenName) {
    // Static, with its arguments by value, because the object may be destroyed while the coroutine
    // is suspended. The pointer therefore has to be checked again after the copying before
    // anything of the object is used.
    if (!self) {
        co_return false;
    }
    KnowledgeControl& knowledge = self->parts_.knowledge;
    const QString project = givenProject.value_or(knowledge.targetProject());
    const QString shownName = QFileInfo(path).fileName();
    const QString name = givenName.value_or(KbFolders::safeFolderName(shownName));
    // Both names become parts of the target path, so they are checked before any folder work is
    // announced or any file touched. The folder name is looked at only if the project name passed.
    const auto checked = RecordFiles::checkedName(project).and_then(
        [&](const QString&) { return RecordFiles::checkedName(name); });
    const QString root = knowledge.kbRoot();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString targetFolder = root + u'/' + project + u'/' + name;
    if (!checked || !RecordFiles::staysUnder(canonicalRoot, targetFolder)) {
        knowledge.setKbFailure(checked ? QStringLiteral("invalid file name / 文件名无效: ") +
                                             project + u'/' + name
                                       : checked.error());
        co_return false;
    }
    self->setFolderWork(FolderWork{.project = project, .folder = name});
    // Taken on the main thread before the copying starts; the worker gets its own copy of the map
    // and never reaches into the knowledge base.
    std::map<QString, qint64> known;
    for (const pelnor::KbFile& file : self->folderFiles(project, name)) {
        known.emplace(QString::fromStdString(file.name), static_cast<qint64>(file.size));
    }
    const bool hadCopy = !known.empty();
    auto done = co_await awaitCore(pelnor::spawn_blocking(
        [=] { return copyFolder(path, targetFolder, name, known, canonicalRoot); }));
    if (!self) {
        co_return false;
    }
    // A background task that failed gives an empty Copy and so leaves through the exit for zero
    // documents below.
    const Copy copy = done ? std::move(*done) : Copy{};
    for (const KbFolders::Refused& failure : copy.failures) {
        self->services_.logWarning(QStringLiteral("[kb] folder ") + name + QStringLiteral(": ") +
                                   failure.relative + QStringLiteral(" not read: ") +
                                   failure.reason);
    }
    // Returns before the trash and the link are touched: an original that has been emptied does
    // not empty its copy, and an existing link keeps its last sync time.
    if (copy.documents < 1) {
        self->setFolderWork(std::nullopt);
        knowledge.setKbStatus(
            Wording::pair(QStringLiteral("「%@」里没有可读的文本文档（.md、.txt）"),
                          QStringLiteral("No text documents (.md, .txt) in %@"), {shownName}));
        co_return false;
    }
    if (!copy.gone.isEmpty()) {
        // All documents gone in one sync share one trash entry name, and the trash list is loaded
        // once after the last move.
        TrashControl& trash = self->parts_.trash;
        const QString entry = trash.newEntryName();
        for (const QString& document : copy.gone) {
            (void)trash.moveToTrash(project, document, entry);
        }
        trash.loadTrash();
    }
    self->rememberFolderLink(path, project, name);
    knowledge.kb()->reindex();
    knowledge.refreshKnowledgeBase();
    emit knowledge.embeddingWanted();
    const int failed = static_cast<int>(copy.failures.size());
    self->services_.logInfo(QStringLiteral("[kb] folder %1 in %2: %3 documents, %4 copied, %5 "
                                           "gone, %6 other files skipped, %7 failed")
                                .arg(name, project)
                                .arg(copy.documents)
                                .arg(copy.copied.size())
                                .arg(copy.gone.size())
                                .arg(copy.other)
                                .arg(failed));
    std::vector<Wording> parts{Wording::pair(QStringLiteral("「%@」：%@ 个文档"),
                                             copy.documents == 1
                                                 ? QStringLiteral("%@: %@ document")
                                                 : QStringLiteral("%@: %@ documents"),
                                             {name, QString::number(copy.documents)})};
    // On a first import these counts would only repeat the number of documents, so they are shown
    // only when the folder already had files here.
    if (hadCopy) {
        parts.push_back(Wording::pair(
            QStringLiteral("更新 %@ 个，移除 %@ 个"), QStringLiteral("%@ updated, %@ removed"),
            {QString::number(copy.copied.size()), QString::number(copy.gone.size())}));
    }
    if (copy.cutShort) {
        parts.push_back(Wording::pair(
            QStringLiteral("一个文件夹最多取 %@ 个文档，其余的文件已跳过"),
            QStringLiteral("a folder brings in at most %@ documents; the files past them were "
                           "skipped"),
            {QString::number(KbFolders::kMaxDocuments)}));
    }
    if (copy.other > 0) {
        parts.push_back(Wording::pair(QStringLiteral("%@ 个其他类型的文件未读取"),
                                      copy.other == 1
                                          ? QStringLiteral("%@ file of another kind was not read")
                                          : QStringLiteral("%@ files of other kinds were not read"),
                                      {QString::number(copy.other)}));
    }
    if (failed > 0) {
        // The first few by name: the log has every one with its reason.
        QStringList names;
        // With five failures the message gives the count 5, three names and then "…".
        for (const KbFolders::Refused& failure : copy.failures | std::views::take(3)) {
            names << failure.relative;
        }
        if (failed > 3) {
            names << QStringLiteral("…");
        }
        parts.push_back(Wording::pair(QStringLiteral("%@ 个读取失败（%@）"),
                                      QStringLiteral("%@ could not be read (%@)"),
                                      {QString::number(failed), names.join(QStringLiteral(", "))}));
    }
    // Joined with the comma of the language shown.
    Wording summary = parts.front();
    // Folds from the left, so three parts become (first, second), third. Each step keeps both
    // languages side by side, each with its own comma.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        summary = Wording::pair(QStringLiteral("%@，%@"), QStringLiteral("%@, %@"),
                                std::vector<Wording>{std::move(summary), parts[i]});
    }
    knowledge.setKbStatus(std::move(summary));
    // Must come before the index writer: FolderIndexer::writeFolderIndex does nothing while other
    // folder work runs. The object is not used after the wait that follows, so it needs no further
    // check.
    self->setFolderWork(std::nullopt);
    if (self->indexWriter_) {
        co_await self->indexWriter_(project, name, false);
    }
    co_return true;
}

void FolderLinkControl::startSync(const QString& path, const QString& project) {
    // Finished syncs are dropped only here, when the next one starts, so the list doesn't grow
    // with every sync.
    std::erase_if(syncs_, [](const MainTask& sync) { return !sync.running(); });
    QPointer<FolderLinkControl> self = this;
    // The inner lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine's own frame. Captures would be gone with the lambda object at the first
    // suspension.
    syncs_.push_back(MainTask::start([&](std::shared_ptr<CancellationToken>) -> QCoro::Task<> {
        return
            [](QPointer<FolderLinkControl> self, QString path, QString project) -> QCoro::Task<> {
                (void)co_await syncLinkedFolder(self, std::move(path), std::move(project),
                                                std::nullopt);
            }(self, path, project);
    }));
}

QCoro::Task<bool> FolderLinkControl::resyncLinkedFolder(QPointer<FolderLinkControl> self,
                                                        QString project, QString folder) {
    if (!self) {
        co_return false;
    }
    const auto link = self->findFolderLink(project, folder);
    if (!link) {
        co_return false;
    }
    const QFileInfo original(link->path);
    // An original that can't be reached, such as one on a drive not plugged in, ends here without
    // a message and leaves copies and link as they are.
    if (!original.isDir() || !original.isReadable()) {
        co_return false;
    }
    co_return co_await syncLinkedFolder(self, link->path, project, folder);
}

void FolderLinkControl::unlinkFolder(const QString& project, const QString& folder) {
    KnowledgeControl& knowledge = parts_.knowledge;
    const auto checked = RecordFiles::checkedName(project).and_then(
        [&](const QString&) { return RecordFiles::checkedName(folder); });
    if (!checked) {
        knowledge.setKbFailure(checked.error());
        return;
    }
    TrashControl& trash = parts_.trash;
    const QString entry = trash.newEntryName();
    int moved = 0;
    int stayed = 0;
    // Each document is moved separately and failures are counted, because a single one that stayed
    // behind must keep the folder from being deleted below.
    for (const pelnor::KbFile& file : folderFiles(project, folder)) {
        if (trash.moveToTrash(project, QString::fromStdString(file.name), entry)) {
            ++moved;
        } else {
            ++stayed;
        }
    }
    const QString root = knowledge.kbRoot();
    const QString copy = root + u'/' + project + u'/' + folder;
    // What remains after the moves, such as emptied subfolders, is deleted outright and not
    // trashed. A symbolic link is left alone, since removing recursively through it would delete
    // the contents of the folder it points to.
    if (stayed == 0 && RecordFiles::staysUnder(QFileInfo(root).canonicalFilePath(), copy) &&
        !QFileInfo(copy).isSymLink()) {
        QDir(copy).removeRecursively();
    }
    std::vector<KbFolders::Link> links = folderLinks();
    // The link and the stored summary go even if some documents stayed, so resyncLinkedFolder no
    // longer finds this folder and returns false.
    std::erase_if(links, [&](const KbFolders::Link& link) {
        return link.project == project && link.folder == folder;
    });
    saveFolderLinks(links);
    QFile::remove(folderIndexSummaryFile(project, folder));
    services_.logInfo(QStringLiteral("[kb] folder ") + folder + QStringLiteral(" removed from ") +
                      project + QStringLiteral(": ") + QString::number(moved) +
                      QStringLiteral(" documents"));
    knowledge.kb()->reindex();
    knowledge.refreshKnowledgeBase();
    emit knowledge.embeddingWanted();
    trash.loadTrash();
}

} // namespace corvela
