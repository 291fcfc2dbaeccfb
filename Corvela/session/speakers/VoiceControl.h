#pragma once

#include "async/MainTask.h"
#include "platform/calendar/CalendarMeeting.h"
#include "speakers/voices/SessionVoice.h"
#include "speakers/voices/VoiceEmbedder.h"
#include "speakers/voices/VoiceprintMatch.h"
#include "speakers/voices/VoiceprintStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvela {

class CaptionControl;
class KnowledgeControl;
class SessionControl;
class SpeakerControl;
class SpeakerDiarizer;
struct Services;

// The voices concern: the voice embedder (loaded once, on first use), the voiceprint library
// of every project ("voiceprints.json" at the knowledge-base root) with its loaded copy and
// count, the merge of older per-project files into it, following the voices of the running
// session's speakers and naming them from the library, and remembering a speaker's voice on
// the user's request.
//
// Every change to the library reads the file afresh, changes it and writes it back; an
// unreadable file (still syncing) is never overwritten. Main thread only; embeddings and the
// file merge run off it, and a result that comes back after the session was reset is
// dropped.
class VoiceControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(int voiceprintTotal READ voiceprintTotal NOTIFY voiceprintTotalChanged)
    Q_PROPERTY(QString kbStatus READ kbStatus NOTIFY kbStatusChanged)

public:
    using Embedder = std::shared_ptr<VoiceEmbedder>;
    using Time = std::chrono::system_clock::time_point;

    // One remembered name for the voiceprint list of the settings.
    struct VoiceSummary {
        QString name;
        int takes = 0;
        double seconds = 0;
        Time latest;
        QString device;
        std::optional<QString> project;
        bool operator==(const VoiceSummary&) const = default;
    };

    // What merging older voiceprint files gave.
    struct MergeOutcome {
        enum class Kind { nothing, merged, failed };
        Kind kind = Kind::nothing;
        std::optional<VoiceprintStore> library;
        int files = 0;
        int added = 0;
        QString error;
    };

    // The services and the concerns passed in belong to the controller and outlive this one.
    VoiceControl(Services& services, SessionControl& session, CaptionControl& captions,
                 KnowledgeControl& knowledge, SpeakerControl& speakers, QObject* parent = nullptr);
    ~VoiceControl() override;

    // The project new takes are filed under; none until the records concern sets it.
    // The function reaches into the controller, which owns this part and outlives every call.
    void setTargetProject(std::function<std::optional<QString>()> targetProject) {
        targetProject_ = std::move(targetProject);
    }

    // --- The embedder ---

    // The loaded embedder, loading the model on first use; none when the voiceprint model is
    // not installed or does not load. Concurrent callers share one load.
    QCoro::Task<Embedder> readyVoiceEmbedder();
    const Embedder& voiceEmbedder() const { return voiceEmbedder_; }

    // --- The library ---

    std::filesystem::path libraryFile() const;
    const std::optional<VoiceprintStore>& voiceStore() const { return voiceStore_; }
    int voiceprintTotal() const { return voiceprintTotal_; }
    QString kbStatus() const { return kbStatus_; }

    // Reads the file afresh, applies `change` and saves; false (logged, in kbStatus) when the
    // file cannot be read or written.
    bool updateVoiceprintLibrary(const QString& message,
                                 const std::function<void(VoiceprintStore&)>& change);
    void renameVoice(const QString& oldName, const QString& newName);
    bool forgetVoice(const QString& name);
    bool forgetAllVoices();
    // Reloads the copy when the file changed on disk.
    void refreshVoiceStore();
    void updateVoiceprintTotal();
    [[nodiscard]] std::vector<VoiceSummary> voiceSummaries() const;
    // A new session's library: pending requests and session voices gone, the older files
    // merged, the library loaded with its stamp.
    QCoro::Task<> loadVoiceprintLibrary();
    // Folds older per-project files and another root's library into the library; off the
    // main thread.
    [[nodiscard]] static MergeOutcome mergeVoiceprintFiles(const std::vector<QString>& roots,
                                                           const std::filesystem::path& library,
                                                           const QString& mainRoot,
                                                           std::shared_ptr<pelnor::Clock> clock);
    QCoro::Task<> mergeVoiceprintLibraries();
    // Counts the names in the library file in the background, unless a count runs.
    void countVoiceprints();
    const MainTask& countTask() const { return countTask_; }

    // --- Speaker names of a project ---

    // Puts the name first among the project's recent speaker names (the target project when
    // none is given), at most 30.
    void rememberSpeakerName(const QString& name, const std::optional<QString>& project);
    // The user's own name, then the project's recent names.
    [[nodiscard]] QStringList loadSpeakerNames(const QString& project) const;
    // A project's "transcripts/speakers.json": a JSON array of names; none for bytes that are
    // not one, or one holding anything but texts.
    [[nodiscard]] static QStringList decodeSpeakerNames(const QByteArray& bytes);
    // The project's names, then the remembered voices' names, newest first.
    [[nodiscard]] QStringList knownSpeakerNames(const std::optional<QString>& project) const;
    // The names a speaker may be given from the session's calendar events: the attendees of
    // the taken event first, then those of the others in their order, each spelled as the
    // known name it matches, else cleaned for display; each name once.
    [[nodiscard]] QStringList calendarNameOffers(const std::vector<CalendarMeeting>& meetings,
                                                 const std::optional<QString>& takenId) const;
    // The target project's names that no speaker of the live captions carries yet.
    [[nodiscard]] QStringList liveNameSuggestions() const;

    // --- Recognition ---

    void followSlotVoice(int slot);
    void nameSlotByVoice(const QString& name, int slot, float similarity, float margin,
                         double seconds);
    void recognizeSlotByVoice(int slot);
    [[nodiscard]] std::vector<std::vector<float>> slotVoiceTakes(int slot) const;
    const std::map<int, SessionVoice>& sessionVoices() const { return sessionVoices_; }
    void setInvitedVoices(QStringList names) { invitedVoices_ = std::move(names); }
    const QStringList& invitedVoices() const { return invitedVoices_; }
    // The best library match of a vector among the usable prints; none without a library.
    [[nodiscard]] std::optional<VoiceprintMatch> bestMatch(const std::vector<float>& vector,
                                                           const QStringList& invited) const;

    // --- Remembering ---

    void rememberVoice(int slot, const QString& name);
    void rememberSlotVoice(int slot);
    void rememberSplitSpeaker(int slot);
    [[nodiscard]] bool canRememberVoice(const QString& name);
    // A saved session's takes: every remembered person who spoke at least 20 s in it gets
    // this session's take, filed under `project` (blank: the target project). An unreadable
    // library is left as it is. Before capture stops.
    void saveSessionVoiceTakes(const QString& project);
    bool hasPendingVirtualEnrollment(int slot) const {
        return pendingVirtualEnrollments_.contains(slot);
    }
    const std::map<int, QString>& pendingVoiceEnrollments() const {
        return pendingVoiceEnrollments_;
    }

    // The live session was reset: split-speaker requests and session voices are gone, and
    // work of the earlier session ends.
    void resetSession();
    // The embeddings, follow loops and remember tasks still running.
    [[nodiscard]] std::vector<MainTask> voiceWork() const;

signals:
    void voiceprintTotalChanged();
    void kbStatusChanged();
    void voiceStoreChanged();
    // A speaker's voice now suggests a name: the names present changed.
    void voiceGuessed();

private:
    bool voiceprintsOn() const;
    void setKbStatus(const QString& status);
    void setVoiceStore(VoiceprintStore store, std::optional<Time> stamp);
    static std::optional<Time> voiceprintFileStamp(const std::filesystem::path& file);
    std::optional<QString> targetProject() const;
    // The project's recent-names file; none for a name that is not one folder name.
    std::optional<std::filesystem::path> speakerNamesFile(const QString& project) const;
    void keep(MainTask task);

    static QCoro::Task<Embedder> readyEmbedder(QPointer<VoiceControl> self);
    static QCoro::Task<> followLoop(QPointer<VoiceControl> self, int slot, std::uint64_t epoch,
                                    std::shared_ptr<SpeakerDiarizer> diarizer,
                                    std::shared_ptr<CancellationToken> cancel);
    static QCoro::Task<> sampleSlotVoice(QPointer<VoiceControl> self, int slot,
                                         std::shared_ptr<SpeakerDiarizer> diarizer,
                                         std::uint64_t epoch);
    static QCoro::Task<> rememberSlotTake(QPointer<VoiceControl> self, int slot, QString name,
                                          std::optional<QString> project, Time session,
                                          std::shared_ptr<SpeakerDiarizer> diarizer,
                                          std::uint64_t epoch);
    static QCoro::Task<> downloadThenRemember(QPointer<VoiceControl> self, int slot);
    void statusPair(const QString& zh, const QString& en, const QStringList& args);

    Services& services_;
    SessionControl& session_;
    CaptionControl& captions_;
    KnowledgeControl& knowledge_;
    SpeakerControl& speakers_;
    std::function<std::optional<QString>()> targetProject_;

    Embedder voiceEmbedder_;
    bool voiceEmbedderLoading_ = false;

    std::optional<VoiceprintStore> voiceStore_;
    // The usable prints of voiceStore_: finding them compares every pair of takes, far too
    // slow to repeat for every line.
    std::vector<Voiceprint> usablePrints_;
    std::optional<Time> voiceStoreStamp_;
    int voiceprintTotal_ = 0;
    bool voiceCountBusy_ = false;
    std::optional<Time> voiceCountStamp_;
    MainTask countTask_;
    QString kbStatus_;

    std::map<int, SessionVoice> sessionVoices_;
    std::set<int> followedSlots_;
    std::uint64_t voiceEpoch_ = 0;
    QStringList invitedVoices_;
    std::map<int, QString> pendingVoiceEnrollments_;
    std::map<int, QString> pendingVirtualEnrollments_;
    std::vector<MainTask> tasks_;
};

} // namespace corvela
