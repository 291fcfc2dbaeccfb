#pragma once

#include "async/MainTask.h"
#include "kb/KnowledgeBase.h"
#include "languages/Wording.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

class CaptionModel;
class SyncFolderWatcher;
struct Services;

// The knowledge-base concern: where the documents and the index live, the open knowledge
// base, and the live meeting text it searches beside the projects. Main thread only; the
// knowledge base itself may be called from any thread, and its rebuilds of the live text
// run off the main thread.
class KnowledgeControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint32 kbLiveChunks READ kbLiveChunks NOTIFY kbLiveChunksChanged)
    Q_PROPERTY(corvela::Wording kbStatus READ kbStatusWording NOTIFY kbStatusChanged)
    Q_PROPERTY(bool kbInSyncFolder READ kbInSyncFolder NOTIFY kbInSyncFolderChanged)
    Q_PROPERTY(bool kbLoading READ kbLoading NOTIFY kbLoadingChanged)

public:
    // The live text is given to the knowledge base every this many final lines.
    static constexpr int kFinalsPerLiveUpdate = 5;

    // Chooses the folders and opens the knowledge base: from its saved index at the sync
    // folder's path ("kbCloudPath", with "icloudSync" on and outside demo mode), else the
    // local one in "<data>/kb" (in demo mode a fresh "corvela-demo-kb" in the temporary
    // folder; with an override, that folder). Never fails: a folder that cannot be read
    // gives an empty knowledge base.
    explicit KnowledgeControl(Services& services, QObject* parent = nullptr);
    ~KnowledgeControl() override;

    // How often a new knowledge base waits for a running session or a finishing record.
    static constexpr std::chrono::seconds kBusyRecheck{2};

    // What the knowledge base's place asks of the rest of the controller.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct Links {
        // A session runs or a record is being finalized: no knowledge base is swapped now.
        std::function<bool()> busy;
        // The live text of the captions, for a newly installed knowledge base.
        std::function<QString()> liveText;
        // After a rescan of the sync folder: the shared voiceprints may have changed.
        std::function<void()> rescanned;
        // At the end of every refresh of the published state.
        std::function<void()> refreshed;
        // Chunks may have been added: an embedding pass is wanted.
        std::function<void()> scheduleEmbedding;
        // A rescan found changed files, after the lists were refreshed and embedding was
        // asked for: counts kept of their contents are due again.
        std::function<void()> filesChanged;
    };
    void setLinks(Links links) { links_ = std::move(links); }

    const std::shared_ptr<pelnor::KnowledgeBase>& kb() const { return kb_; }
    QString kbRoot() const { return kbRoot_; }
    QString kbIndexRoot() const { return kbIndexRoot_; }
    bool openedFromIndex() const { return openedFromIndex_; }
    quint32 kbLiveChunks() const { return kbLiveChunks_; }
    // Publishes a live chunk count that no rebuild made (the demo's).
    void showLiveChunks(quint32 chunks);

    // The project new records, notes and answers go to: the "kbTargetProject" setting (the
    // in-memory choice while the root is overridden) when it names a project, else the first
    // active project, else the first project, else "默认".
    [[nodiscard]] QString targetProject() const;
    void setScratchTargetProject(std::optional<QString> project) {
        scratchTargetProject_ = std::move(project);
    }

    // Counts one committed final line; every fifth gives the knowledge base the transcript.
    void countFinalLine(const CaptionModel& captions);
    // Gives the knowledge base the captions' text now and publishes its chunk count when the
    // rebuild is done. Rebuilds run one at a time; a newer text waiting replaces an older.
    void updateLiveKnowledgeText(const CaptionModel& captions);

    // The projects in the user's order, and every document, as last refreshed.
    const std::vector<pelnor::KbProject>& kbProjects() const { return kbProjects_; }
    const std::vector<pelnor::KbFile>& kbFiles() const { return kbFiles_; }
    // Stores the choice ("kbTargetProject", or in memory only under a root override), points
    // the search at it and announces it (targetProjectChanged).
    void setTargetProject(const QString& name);
    // The project's meeting records among kbFiles(), in their order: the documents whose name
    // begins with a record's stamp, "yyyy-MM-dd HHmm ".
    [[nodiscard]] std::vector<pelnor::KbFile> meetingRecords(const QString& project) const;
    // Creates the project; the error's text, none on success.
    [[nodiscard]] std::optional<QString> createProject(const QString& name);
    // Reloads the file and project lists and the live chunk count, and keeps the searched
    // projects on the retrieval project.
    void refreshKnowledgeBase();
    // Asks for an embedding pass after a change that can add chunks.
    void scheduleEmbedding();

    // The project answers are drawn from: the override while one is in force, else the
    // target project.
    [[nodiscard]] QString retrievalProject() const;
    // The newest override still in force.
    [[nodiscard]] std::optional<QString> retrievalOverride() const;
    // Keeps the core's searched projects to the retrieval project alone.
    void syncActiveProjects();
    // Points retrieval at `project` when it is an existing project, until the action returned
    // ends this override; it does nothing once this object has gone. Overrides may end in any
    // order (two asks that overlap): retrieval follows the newest still in force, else the
    // target project. For a project that does not exist the action does nothing.
    [[nodiscard]] std::function<void()> overrideRetrievalProject(const QString& project);
    // Writes a document of the knowledge base (`path` under the root) atomically as UTF-8 and
    // logs "[kb] edited <file>"; with `reindex`, the knowledge base takes it in, the lists are
    // refreshed and embedding is asked for. A project's vocabulary file is counted again. The
    // error's text, none on success. Paths come from outside (lists of the sync folder, the
    // views): only a file of a project folder, not leading elsewhere through a link, is
    // written.
    [[nodiscard]] std::optional<QString> saveKbDocument(const QString& text, const QString& path,
                                                        bool reindex);

    // The last knowledge-base operation's status or error, worded when shown; none after a
    // success. A background pass's line follows it on a line of its own.
    const std::optional<Wording>& kbStatus() const { return kbStatus_; }
    Wording kbStatusWording() const { return kbStatus_.value_or(Wording()); }
    // The status in the interface language now.
    QString kbStatusText() const { return kbStatusWording().text(); }
    // Replaces the status, and ends the background pass's line.
    void setKbStatus(std::optional<Wording> status);
    // The same with an operation's error text as it was made (a bilingual literal, or the
    // system's own message), worded when shown: none is a success and clears the status.
    void setKbFailure(const std::optional<QString>& failure);
    // The embedding pass's line: shown under the status it found, which stays, and replacing
    // only its own earlier line.
    void setKbPassLine(std::optional<Wording> line);

    // Empties the live text of the meeting (a new session) and its chunk count.
    void resetLiveText();

    // The documents are in the sync folder; the place is being settled.
    bool kbInSyncFolder() const { return kbInSyncFolder_; }
    bool kbLoading() const { return kbLoading_; }
    void updateKbInSyncFolder(bool inSyncFolder);

    // Settles where the documents live for this run, once, as the first launch step: keeps
    // them local (no sync folder, or "icloudSync" off: the sync folder's documents are
    // copied back), or moves the local ones into "Documents/kb" of the sync folder and opens
    // the knowledge base there. A document that cannot be moved keeps every document local
    // and says which stayed. A new knowledge base is installed only while no session runs
    // and no record is finalized. Nothing happens under a root override or in demo mode.
    static QCoro::Task<> placeKnowledgeBase(QPointer<KnowledgeControl> self);
    // Re-opens the knowledge base on the local folder when construction opened the saved
    // index at the sync folder's path; nothing otherwise.
    void leaveSavedIndex();
    // The sync folder's watcher saw a change.
    void syncFolderChanged();
    // Rescans the documents off the main thread; a request while one runs gives exactly one
    // more afterwards.
    void scheduleSyncFolderRescan();
    bool syncFolderScanning() const { return syncFolderScanning_; }

signals:
    void kbLiveChunksChanged();
    void kbProjectsChanged();
    void kbFilesChanged();
    // Documents may have been written, added or removed: at every refresh of the lists
    // (before their own notices) and after every document written, whether or not the lists
    // change.
    void kbDocumentsChanged();
    // Documents changed: the knowledge base's vectors are due.
    void embeddingWanted();
    // A project's vocabulary file was written: its terms are to be counted again.
    void vocabularyFileSaved(const QString& project);
    void kbStatusChanged();
    void kbInSyncFolderChanged();
    void kbLoadingChanged();
    // A new knowledge base replaced the one kb() gave before.
    void kbReplaced();
    // setTargetProject() chose a project (the same one again included).
    void targetProjectChanged();

private:
    void rebuildLiveText();
    void setKbLoading(bool loading);
    void publishKbStatus();
    void install(std::shared_ptr<pelnor::KnowledgeBase> kb, const QString& root);
    void watchSyncFolder();
    static QCoro::Task<> rescanTask(QPointer<KnowledgeControl> self,
                                    std::shared_ptr<pelnor::KnowledgeBase> kb);

    Services& services_;
    QString kbIndexRoot_;
    QString kbRoot_;
    std::shared_ptr<pelnor::KnowledgeBase> kb_;
    bool openedFromIndex_ = false;
    quint32 kbLiveChunks_ = 0;
    int finalsSinceLiveUpdate_ = 0;
    bool liveRebuilding_ = false;
    std::optional<std::string> liveTextWaiting_;
    std::vector<pelnor::KbProject> kbProjects_;
    std::vector<pelnor::KbFile> kbFiles_;
    // The overrides in force, oldest first, each with the number that ends it.
    std::vector<std::pair<std::uint64_t, QString>> retrievalOverrides_;
    std::uint64_t overrideCount_ = 0;
    std::optional<QString> scratchTargetProject_;
    // What kbStatus() shows: the operation's status and the pass's line, one under the other.
    std::optional<Wording> kbStatus_;
    std::optional<Wording> operationStatus_;
    std::optional<Wording> passLine_;
    Links links_;
    bool kbInSyncFolder_ = false;
    bool kbLoading_ = false;
    bool syncFolderScanning_ = false;
    bool syncFolderScanAgain_ = false;
    std::unique_ptr<SyncFolderWatcher> syncFolderWatcher_;
    MainTask rescan_;
};

} // namespace corvela
