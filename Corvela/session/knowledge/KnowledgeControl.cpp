/*
 * Opens the knowledge base, holds lists of its files and projects beside it, and settles at launch
 * whether the documents live in the local or the sync folder. Construction opens a base at once,
 * from the saved index where it can; placeKnowledgeBase() later confirms that base or replaces it
 * through install(), using the functions given to setLinks(). Changes reach the views through
 * refreshKnowledgeBase(), which compares fresh lists with the held ones. Slow work runs on the
 * blocking pool with its own shared pointer to the base, and code resuming after it tests a
 * QPointer first.
 */
#include "session/knowledge/KnowledgeControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "recognition/CaptionModel.h"
#include "records/RecordFiles.h"
#include "records/RecordWriter.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/knowledge/ProjectOrder.h"
#include "settings/Settings.h"
#include "settings/SyncFolderSettings.h"
#include "settings/SyncFolderWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <utility>

namespace corvela {

namespace {

// A knowledge base opened after a move of the documents, and the documents that could not
// be moved (their folder-relative paths under the local folder).
struct Placed {
    std::shared_ptr<pelnor::KnowledgeBase> kb;
    QStringList stranded;
};

// Moves the local documents into the sync folder and opens the knowledge base there, its
// index kept in the local folder. When any document cannot be moved, the documents stay
// together in the local folder instead: the moved ones are copied back (the sync folder
// keeps its copies) and the knowledge base opens locally, so no document is left where the
// open knowledge base does not look. Off the main thread.
Placed moveDocumentsAndOpen(const QString& local, const QString& syncKb) {
    SyncFolderWatcher::migrateDocuments(local, syncKb, true);
    QStringList stranded;
    // Success is judged by what is on the disk, not by the move's result: a document still in the
    // local folder is stranded when nothing lies at its path in the sync folder. With "P/a.md"
    // left behind and no syncKb/P/a.md, "P/a.md" is listed.
    for (const auto& [project, document] : SyncFolderWatcher::documentFiles(local)) {
        if (!QFileInfo::exists(syncKb + u'/' + project + u'/' + document)) {
            stranded << project + u'/' + document;
        }
    }
    if (!stranded.isEmpty()) {
        SyncFolderWatcher::migrateDocuments(syncKb, local, false);
        return {pelnor::KnowledgeBase::create(local.toStdString(), std::string()), stranded};
    }
    return {pelnor::KnowledgeBase::create(syncKb.toStdString(), local.toStdString()), {}};
}

// The callable is taken by value and moved into the pool, so it owns its captures. Callers hand it
// copies of strings and shared pointers, not `this`, because the control may be destroyed while
// the work runs.
template <class F> auto offMain(F fn) {
    return awaitCore(pelnor::spawn_blocking(std::move(fn)));
}

} // namespace

KnowledgeControl::KnowledgeControl(Services& services, QObject* parent)
    : QObject(parent), services_(services) {
    const Settings& settings = *services.settings;
    const bool demo = services.demoLanguage.has_value();
    // The order decides: an override wins over demo mode, and either one also rules out the sync
    // path further down.
    if (services.kbRootOverride) {
        kbIndexRoot_ = *services.kbRootOverride;
    } else if (demo) {
        // Every demo run starts from an empty knowledge base; failures leave what there is.
        kbIndexRoot_ = services.folders.temporary + QStringLiteral("/corvela-demo-kb");
        QDir(kbIndexRoot_).removeRecursively();
        QDir().mkpath(kbIndexRoot_);
    } else {
        kbIndexRoot_ = services.folders.data + QStringLiteral("/kb");
    }

    // The path was stored by placeKnowledgeBase() in an earlier run. Finding it lets this run show
    // the documents from the index under kbIndexRoot_ before the sync folder has been settled.
    // openedFromIndex_ marks the choice as provisional until placement confirms it or
    // leaveSavedIndex() undoes it.
    const QString syncPath = settings.string(QStringLiteral("kbCloudPath"));
    if (!demo && !services.kbRootOverride && settings.boolean(QStringLiteral("icloudSync"), true) &&
        !syncPath.isEmpty()) {
        kbRoot_ = syncPath;
        const auto started = services.clock->monotonic();
        kb_ = pelnor::KnowledgeBase::cached(syncPath.toStdString(), kbIndexRoot_.toStdString());
        openedFromIndex_ = true;
        const double ms =
            std::chrono::duration<double, std::milli>(services.clock->monotonic() - started)
                .count();
        services.logInfo(QString::asprintf("[kb] opened from the saved index in %.0f ms: %d files",
                                           ms, static_cast<int>(kb_->files().size())));
    } else {
        kbRoot_ = kbIndexRoot_;
        kb_ = pelnor::KnowledgeBase::create(kbRoot_.toStdString(), std::string());
    }
    // Filled without signals, as nothing can be connected to an object still under construction.
    // Later changes go through refreshKnowledgeBase().
    kbProjects_ = ProjectOrder::orderedProjects(kb_->projects(),
                                                settings.strings(QStringLiteral("projectOrder")));
    kbFiles_ = kb_->files();
}

KnowledgeControl::~KnowledgeControl() {
    rescan_.cancel();
}

void KnowledgeControl::setTargetProject(const QString& name) {
    // Under a root override the choice stays in memory, so the user's saved setting is not
    // touched.
    if (services_.kbRootOverride) {
        scratchTargetProject_ = name;
    } else {
        services_.settings->setValue(QStringLiteral("kbTargetProject"), name);
    }
    // Refreshed before the announcement, so that listeners find the searched projects already
    // settled. While a retrieval override is in force the search stays on that project and only
    // the target changes.
    refreshKnowledgeBase();
    emit targetProjectChanged();
}

std::vector<pelnor::KbFile> KnowledgeControl::meetingRecords(const QString& project) const {
    // The space after the time is part of the stamp, and digits are matched by count, not by
    // meaning: "9999-99-99 9999 x.md" is a record, "9999-99-99 9999.md" is not.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    const std::string wanted = project.toStdString();
    std::vector<pelnor::KbFile> records;
    for (const pelnor::KbFile& file : kbFiles_) {
        if (file.project == wanted && stamp.match(QString::fromStdString(file.name)).hasMatch()) {
            records.push_back(file);
        }
    }
    return records;
}

std::optional<QString> KnowledgeControl::createProject(const QString& name) {
    // The held lists are not refreshed here: kbProjects() shows the new project, and
    // overrideRetrievalProject() accepts it, after the next refreshKnowledgeBase().
    auto created = kb_->create_project(name.toStdString());
    if (!created) {
        return QString::fromStdString(created.error().display());
    }
    return std::nullopt;
}

void KnowledgeControl::showLiveChunks(quint32 chunks) {
    if (chunks != kbLiveChunks_) {
        kbLiveChunks_ = chunks;
        emit kbLiveChunksChanged();
    }
}

void KnowledgeControl::refreshKnowledgeBase() {
    // First, so that a search run in answer to the lists' notices reads what changed.
    emit kbDocumentsChanged();
    // Each held value is replaced before its signal goes out, so a slot that reads it back gets
    // the new one.
    auto files = kb_->files();
    if (files != kbFiles_) {
        kbFiles_ = std::move(files);
        emit kbFilesChanged();
    }
    // Kept as a function because it runs a second time below: the projects as reported may differ
    // once the active ones have been set.
    auto ordered = [&] {
        return ProjectOrder::orderedProjects(
            kb_->projects(), services_.settings->strings(QStringLiteral("projectOrder")));
    };
    auto projects = ordered();
    if (projects != kbProjects_) {
        kbProjects_ = std::move(projects);
        emit kbProjectsChanged();
    }
    const std::uint32_t chunks = kb_->live_chunks();
    if (chunks != kbLiveChunks_) {
        kbLiveChunks_ = chunks;
        emit kbLiveChunksChanged();
    }
    if (links_.refreshed) {
        links_.refreshed();
    }
    // With no project listed, the active set is left as it is instead of being pointed at the
    // fallback name of targetProject().
    if (kbProjects_.empty()) {
        return;
    }
    const std::vector<std::string> wanted{retrievalProject().toStdString()};
    if (kb_->active_projects() != wanted) {
        kb_->set_active_projects(wanted);
        projects = ordered();
        if (projects != kbProjects_) {
            kbProjects_ = std::move(projects);
            emit kbProjectsChanged();
        }
    }
}

std::optional<QString> KnowledgeControl::saveKbDocument(const QString& text, const QString& path,
                                                        bool reindex) {
    // The path is cleaned before the prefix test, so "<root>/../x.md" loses its ".." and falls
    // outside the root. What remains is split at the first slash: "<root>/P/a/b.md" gives project
    // "P" and document "a/b.md". A path outside the root leaves an empty text, and a file directly
    // in the root has no slash; both give -1 and are refused before anything is written.
    const QString root = QDir::cleanPath(kbRoot_);
    const QString cleaned = QDir::cleanPath(path);
    const QString relative = cleaned.startsWith(root + u'/') ? cleaned.mid(root.size() + 1) : "";
    const qsizetype slash = relative.indexOf(u'/');
    if (slash <= 0 ||
        !RecordFiles::projectFile(root, relative.left(slash), relative.mid(slash + 1))) {
        return QStringLiteral("invalid file name / 文件名无效: ") + path;
    }
    if (const auto failed = RecordWriter::replaceFile(cleaned, text.toUtf8())) {
        return failed;
    }
    const QFileInfo info(cleaned);
    // Either way kbDocumentsChanged goes out once, since refreshKnowledgeBase() emits it itself.
    // Without `reindex` the base is not told of the new text and the lists stay as they were.
    if (reindex) {
        kb_->reindex();
        refreshKnowledgeBase();
        emit embeddingWanted();
    } else {
        emit kbDocumentsChanged();
    }
    // One slash means that the file lies directly in the project's folder: "P/词表.md" is announced,
    // "P/sub/词表.md" is not.
    if (info.fileName() == QStringLiteral("词表.md") && relative.count(u'/') == 1) {
        emit vocabularyFileSaved(relative.left(slash));
    }
    services_.logInfo(QStringLiteral("[kb] edited ") + info.fileName());
    return std::nullopt;
}

void KnowledgeControl::scheduleEmbedding() {
    if (links_.scheduleEmbedding) {
        links_.scheduleEmbedding();
    }
}

QString KnowledgeControl::retrievalProject() const {
    return retrievalOverride().value_or(targetProject());
}

std::optional<QString> KnowledgeControl::retrievalOverride() const {
    if (retrievalOverrides_.empty()) {
        return std::nullopt;
    }
    return retrievalOverrides_.back().second;
}

void KnowledgeControl::syncActiveProjects() {
    const std::vector<std::string> wanted{retrievalProject().toStdString()};
    // Leaving early matters because refreshKnowledgeBase() emits kbDocumentsChanged even when
    // nothing differs, which would set listeners reading again for no reason.
    if (kb_->active_projects() == wanted) {
        return;
    }
    kb_->set_active_projects(wanted);
    refreshKnowledgeBase();
}

std::function<void()> KnowledgeControl::overrideRetrievalProject(const QString& project) {
    const std::string name = project.toStdString();
    const bool exists = std::ranges::any_of(
        kbProjects_, [&](const pelnor::KbProject& entry) { return entry.name == name; });
    if (!exists) {
        return [] {};
    }
    // The number, not the project's name, identifies an override, as two may name the same
    // project. With 1 for A and 2 for B, ending 1 first leaves retrieval on B, and ending 2 then
    // returns it to the target. Numbers are not reused, so running an action twice does no harm.
    const std::uint64_t id = ++overrideCount_;
    retrievalOverrides_.emplace_back(id, project);
    syncActiveProjects();
    QPointer<KnowledgeControl> self = this;
    return [self, id] {
        if (self) {
            std::erase_if(self->retrievalOverrides_,
                          [id](const auto& entry) { return entry.first == id; });
            self->syncActiveProjects();
        }
    };
}

void KnowledgeControl::setKbStatus(std::optional<Wording> status) {
    operationStatus_ = std::move(status);
    passLine_.reset();
    publishKbStatus();
}

void KnowledgeControl::setKbFailure(const std::optional<QString>& failure) {
    setKbStatus(failure ? std::optional(Wording::of(*failure)) : std::nullopt);
}

void KnowledgeControl::setKbPassLine(std::optional<Wording> line) {
    passLine_ = std::move(line);
    publishKbStatus();
}

// Joins the two parts into the one published status. With neither set, `shown` stays none, so a
// success that clears operationStatus_ clears kbStatus_ too. The comparison at the end lets the
// setters call this freely without repeating the signal.
void KnowledgeControl::publishKbStatus() {
    std::optional<Wording> shown;
    const Wording both =
        Wording::lines({operationStatus_.value_or(Wording()), passLine_.value_or(Wording())});
    if (!both.isEmpty()) {
        shown = both;
    } else if (operationStatus_) {
        shown = operationStatus_; // an empty status stays what it was given as
    }
    if (shown != kbStatus_) {
        kbStatus_ = std::move(shown);
        emit kbStatusChanged();
    }
}

void KnowledgeControl::resetLiveText() {
    finalsSinceLiveUpdate_ = 0;
    // Queued behind a rebuild that runs, so that its older text cannot come last.
    liveTextWaiting_ = std::string();
    if (!liveRebuilding_) {
        rebuildLiveText();
    }
    // Zeroed at once instead of when the empty text has been taken in. A rebuild already running
    // may still publish its count for a moment, until the queued empty text replaces it.
    if (kbLiveChunks_ != 0) {
        kbLiveChunks_ = 0;
        emit kbLiveChunksChanged();
    }
}

QString KnowledgeControl::targetProject() const {
    const QString chosen = services_.kbRootOverride
                               ? scratchTargetProject_.value_or(QString())
                               : services_.settings->string(QStringLiteral("kbTargetProject"));
    // Asked of the base itself, so the last fallback follows the base's own order, not the user's
    // order in kbProjects(). A stored choice that names no project is passed over but not erased,
    // and counts again once such a project exists.
    const auto projects = kb_->projects();
    if (!chosen.isEmpty()) {
        const std::string wanted = chosen.toStdString();
        for (const auto& project : projects) {
            if (project.name == wanted) {
                return chosen;
            }
        }
    }
    const auto active = kb_->active_projects();
    if (!active.empty()) {
        return QString::fromStdString(active.front());
    }
    if (!projects.empty()) {
        return QString::fromStdString(projects.front().name);
    }
    return QStringLiteral("默认");
}

void KnowledgeControl::countFinalLine(const CaptionModel& captions) {
    // Counts from the last update, whatever caused it. Lines one to four only count and the fifth
    // hands over the transcript; an update asked for directly after line three starts the count
    // again, so the next automatic one comes five lines later.
    if (++finalsSinceLiveUpdate_ >= kFinalsPerLiveUpdate) {
        updateLiveKnowledgeText(captions);
    }
}

void KnowledgeControl::updateLiveKnowledgeText(const CaptionModel& captions) {
    finalsSinceLiveUpdate_ = 0;
    liveTextWaiting_ = captions.plainText().toStdString();
    if (!liveRebuilding_) {
        rebuildLiveText();
    }
}

// Works as a chain: takes the waiting text, rebuilds in the pool, and is called again from the
// completion until nothing waits, when liveRebuilding_ falls. If B and then C arrive while A is
// being rebuilt, C overwrites B and is the next one taken.
void KnowledgeControl::rebuildLiveText() {
    if (!liveTextWaiting_) {
        liveRebuilding_ = false;
        return;
    }
    liveRebuilding_ = true;
    // The copy keeps this base alive for the pool even if install() replaces kb_ meanwhile.
    auto kb = kb_;
    // Chunking a long meeting's transcript takes milliseconds: off the main thread, so that a
    // committed line never waits for it.
    auto rebuilt = pelnor::spawn_blocking([kb, text = std::move(*liveTextWaiting_)] {
        kb->set_live_text(text);
        return kb->live_chunks();
    });
    // Moving the string out leaves the optional holding a value, so without this reset the next
    // call would take the moved-from string for a waiting text.
    liveTextWaiting_.reset();
    QPointer<KnowledgeControl> self = this;
    rebuilt.then([self](const std::expected<std::uint32_t, pelnor::CoreError>& chunks) {
        // Posted to the application object because this control may be gone by then. `self` is
        // tested inside the posted call, on the main thread where the control lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, chunks] {
                if (!self) {
                    return;
                }
                if (chunks && *chunks != self->kbLiveChunks_) {
                    self->kbLiveChunks_ = *chunks;
                    emit self->kbLiveChunksChanged();
                }
                // Reached after a failed rebuild too; otherwise liveRebuilding_ would stay true
                // and no later text would be taken.
                self->rebuildLiveText();
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvela

namespace corvela {

void KnowledgeControl::updateKbInSyncFolder(bool inSyncFolder) {
    if (inSyncFolder != kbInSyncFolder_) {
        kbInSyncFolder_ = inSyncFolder;
        emit kbInSyncFolderChanged();
    }
}

void KnowledgeControl::setKbLoading(bool loading) {
    if (loading != kbLoading_) {
        kbLoading_ = loading;
        emit kbLoadingChanged();
    }
}

void KnowledgeControl::leaveSavedIndex() {
    if (!openedFromIndex_) {
        return;
    }
    // Cleared before install(), whose signals may reach code that reads openedFromIndex(), and so
    // that a second call does nothing.
    openedFromIndex_ = false;
    install(pelnor::KnowledgeBase::create(kbIndexRoot_.toStdString(), std::string()), kbIndexRoot_);
}

// The order counts. Root and base change together, and the new base gets the meeting's text before
// anyone hears of it. kbReplaced then comes before the refresh, so that holders of the old pointer
// can switch before the list signals arrive.
void KnowledgeControl::install(std::shared_ptr<pelnor::KnowledgeBase> kb, const QString& root) {
    kbRoot_ = root;
    kb_ = std::move(kb);
    if (links_.liveText) {
        if (const QString text = links_.liveText(); !text.isEmpty()) {
            kb_->set_live_text(text.toStdString());
        }
    }
    emit kbReplaced();
    refreshKnowledgeBase();
}

// Call this once kbRoot_ is the sync folder, as the watcher is given that path.
void KnowledgeControl::watchSyncFolder() {
    QPointer<KnowledgeControl> self = this;
    syncFolderWatcher_ = std::make_unique<SyncFolderWatcher>(
        kbRoot_,
        [self] {
            // The watcher belongs to this object, but its callback may outlive a move of it.
            if (self) {
                self->syncFolderChanged();
            }
        },
        services_.clock);
}

void KnowledgeControl::syncFolderChanged() {
    services_.logInfo(QStringLiteral("[kb] sync folder change, rescanning"));
    scheduleSyncFolderRescan();
}

void KnowledgeControl::scheduleSyncFolderRescan() {
    // The flag is up from the request, not from the start of the scan, so several changes in
    // either span only set syncFolderScanAgain_, and rescanTask() asks for a single scan more.
    if (syncFolderScanning_) {
        syncFolderScanAgain_ = true;
        return;
    }
    syncFolderScanning_ = true;
    // Started from the event loop, so that a request always returns before the rescan runs,
    // however quickly the disk answers.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // kb_ is read when the scan starts, so a base installed since the request is the one
            // scanned. Going through the event loop also keeps a follow-up from replacing rescan_
            // while the task that asked for it is still on its last lines.
            rescan_ = MainTask::start([this](std::shared_ptr<CancellationToken>) {
                return rescanTask(QPointer<KnowledgeControl>(this), kb_);
            });
        },
        Qt::QueuedConnection);
}

QCoro::Task<> KnowledgeControl::rescanTask(QPointer<KnowledgeControl> self,
                                           std::shared_ptr<pelnor::KnowledgeBase> kb) {
    const auto changed = co_await offMain([kb] { return kb->rescan(); });
    if (!self) {
        co_return;
    }
    // Cleared before the linked functions run, so that a request made by one of them starts a scan
    // instead of merely being noted.
    self->syncFolderScanning_ = false;
    if (self->links_.rescanned) {
        self->links_.rescanned();
    }
    // A scan that failed in the pool counts as no change here, while `rescanned` above has been
    // called in either case.
    if (changed && *changed) {
        self->refreshKnowledgeBase();
        self->scheduleEmbedding();
        if (self->links_.filesChanged) {
            self->links_.filesChanged();
        }
    }
    if (self->syncFolderScanAgain_) {
        self->syncFolderScanAgain_ = false;
        self->scheduleSyncFolderRescan();
    }
}

// Ends in one of three ways: staying local, confirming the base opened from the saved index, or
// moving the documents and opening a new base. The object may go during a wait, so `self` is
// tested after each one before members are touched. Each way out after setKbLoading(true) turns it
// off again unless the object has gone.
QCoro::Task<> KnowledgeControl::placeKnowledgeBase(QPointer<KnowledgeControl> self) {
    if (!self || self->services_.kbRootOverride || self->services_.demoLanguage) {
        co_return;
    }
    Services& services = self->services_;
    const Settings& settings = *services.settings;
    if (settings.string(QStringLiteral("syncFolder")).isEmpty() || !services.syncFolderSettings) {
        services.logInfo(
            QStringLiteral("[kb] sync folder not available, documents stay in the data folder"));
        self->leaveSavedIndex();
        co_return;
    }
    self->setKbLoading(true);
    const std::optional<QString> syncKb = services.syncFolderSettings->syncKbFolder();
    if (!syncKb) {
        services.logInfo(QStringLiteral("[kb] sync folder unavailable"));
        self->leaveSavedIndex();
        self->setKbLoading(false);
        co_return;
    }
    const QString local = self->kbIndexRoot_;

    if (!SyncFolderWatcher::syncFolderEnabled(settings)) {
        const auto copied = co_await offMain([syncKb = *syncKb, local] {
            return SyncFolderWatcher::migrateDocuments(syncKb, local, false);
        });
        if (!self) {
            co_return;
        }
        services.settings->remove(QStringLiteral("kbCloudPath"));
        // leaveSavedIndex() opens a new base after the copy, so that case needs no reindexing. A
        // base already open on the local folder does, but only if documents arrived.
        if (self->openedFromIndex_) {
            self->leaveSavedIndex();
        } else if (copied && *copied > 0) {
            auto kb = self->kb_;
            const auto reindexed = co_await offMain([kb] { kb->reindex(); });
            if (!self) {
                co_return;
            }
            if (!reindexed) {
                services.logWarning(QStringLiteral("[kb] reindex failed: ") +
                                    QString::fromStdString(reindexed.error().message()));
            }
            self->refreshKnowledgeBase();
            self->scheduleEmbedding();
        }
        self->setKbLoading(false);
        co_return;
    }

    // Stored for the next construction to open from; the branch for stranded documents takes it
    // out again.
    services.settings->setValue(QStringLiteral("kbCloudPath"), *syncKb);
    // Both paths are made absolute and cleaned, so that a trailing slash does not make one folder
    // look like two. If the sync folder has moved since the index was saved, they differ and a new
    // base is opened below.
    if (self->openedFromIndex_ && QDir::cleanPath(QFileInfo(self->kbRoot_).absoluteFilePath()) ==
                                      QDir::cleanPath(QFileInfo(*syncKb).absoluteFilePath())) {
        self->openedFromIndex_ = false;
        const auto moved = co_await offMain([syncKb = *syncKb, local] {
            return SyncFolderWatcher::migrateDocuments(local, syncKb, true);
        });
        if (!self) {
            co_return;
        }
        self->updateKbInSyncFolder(true);
        self->watchSyncFolder();
        QString line = QStringLiteral("[kb] documents in the sync folder, opened from the saved "
                                      "index: %1 files listed")
                           .arg(self->kb_->files().size());
        if (moved && *moved > 0) {
            line += QStringLiteral(", %1 moved over").arg(*moved);
        }
        services.logInfo(line);
        // The base was opened before the local documents were moved over, so a rescan is needed to
        // bring them in.
        self->scheduleSyncFolderRescan();
        self->setKbLoading(false);
        co_return;
    }

    self->openedFromIndex_ = false;
    auto move = [syncKb = *syncKb, local] { return moveDocumentsAndOpen(local, syncKb); };
    auto placed = co_await offMain(move);
    // Never swapped under a running session or a finishing record: wait until both are
    // over, then move what was written meanwhile, and look again.
    while (self && self->links_.busy && self->links_.busy()) {
        auto cancel = std::make_shared<CancellationToken>();
        co_await awaitEnd(cancellableSleep(*services.clock, kBusyRecheck, cancel));
        if (!self) {
            co_return;
        }
        // While still busy, only the sleep repeats. Once idle the move runs again, and its result
        // replaces a base opened before the latest documents were written. The loop then asks once
        // more, as a session may have begun during that move.
        if (!self->links_.busy()) {
            placed = co_await offMain(move);
        }
    }
    // From the loop's last busy check to install() nothing is awaited, so no session can start on
    // the main thread in between. Keep it that way when adding steps here.
    if (!self) {
        co_return;
    }
    // When the pool's work failed or gave no base, the one already open stays in use.
    if (!placed || !placed->kb) {
        self->setKbLoading(false);
        co_return;
    }
    // Every document is in the local folder again, so the stored path goes too and the next launch
    // opens there. The sync folder is not watched in this case.
    if (!placed->stranded.isEmpty()) {
        const QString text =
            QStringLiteral("[kb] %1 documents could not be moved to the sync folder; every "
                           "document stays in %2: %3")
                .arg(placed->stranded.size())
                .arg(local, placed->stranded.join(QStringLiteral(", ")));
        services.logWarning(text);
        services.settings->remove(QStringLiteral("kbCloudPath"));
        self->install(std::move(placed->kb), local);
        const auto count = static_cast<int>(placed->stranded.size());
        self->setKbStatus(Wording::pair(
            QStringLiteral("%@ 份文档无法移到同步文件夹，所有文档都留在 %@：%@"),
            count == 1 ? QStringLiteral("%@ document could not be moved to the sync folder; "
                                        "every document stays in %@: %@")
                       : QStringLiteral("%@ documents could not be moved to the sync folder; "
                                        "every document stays in %@: %@"),
            {QString::number(count), local, placed->stranded.join(QStringLiteral(", "))}));
        self->setKbLoading(false);
        co_return;
    }
    // Has to come before watchSyncFolder(), which reads the kbRoot_ set here.
    self->install(std::move(placed->kb), *syncKb);
    self->updateKbInSyncFolder(true);
    self->watchSyncFolder();
    services.logInfo(QStringLiteral("[kb] documents in the sync folder: ") + *syncKb);
    self->setKbLoading(false);
}

} // namespace corvela
