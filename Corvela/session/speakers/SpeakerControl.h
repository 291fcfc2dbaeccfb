#pragma once

#include "async/MainTask.h"
#include "session/live/SampleRange.h"
#include "speakers/diarizer/ChannelTimeline.h"
#include "speakers/diarizer/SpeakerDiarizer.h"
#include "speakers/voices/SpeakerSplitter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvela {

class CaptionControl;
class NotesControl;
class RecognizerControl;
class SessionControl;
class VoiceControl;
struct Services;

// The speakers concern: the live diarizer (loaded in the background for the model the
// settings choose, with one fallback, swapped only between sessions), its announcements, and
// every decision about who said a caption line: the splitter's decision per line, moves by
// voice, the user's renames, merges and relabels, and the voice follow-up of a relabel.
//
// Speakers are caption-model slots: the diarizer's small numbers and the splitter's own from
// 101 on. The root of a slot follows the caption model's aliases (at most eight steps).
//
// The live line path calls commitLineSpeaker() for every committed line the diarizer gave a
// slot; everything else is called by the speaker views. Voices (embeddings, the voiceprint
// library, recognition) belong to VoiceControl, set once after both are built. Main thread
// only; the model load and every embedding run off it and come back through the event loop,
// and results of an earlier session are dropped.
class SpeakerControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool speakerIdActive READ speakerIdActive NOTIFY speakerIdActiveChanged)

public:
    using Diarizer = std::shared_ptr<SpeakerDiarizer>;
    using Model = SpeakerDiarizer::Model;

    // The services and the concerns passed in belong to the controller and outlive this one.
    SpeakerControl(Services& services, SessionControl& session, CaptionControl& captions,
                   NotesControl& notes, RecognizerControl& recognizer, QObject* parent = nullptr);
    ~SpeakerControl() override;

    // Not owned. The controller, which owns both concerns, sets it once before the first
    // session and destroys both in one go, so it stays valid for every call of this one.
    void setVoices(VoiceControl* voices) { voices_ = voices; }

    // --- The diarizer ---

    // Turns identification off, keeps the running model, or starts one background load of
    // the preferred model (the fallback standing by); a loaded model waits for the end of a
    // running session before it takes over.
    void applySpeakerSettings();
    const Diarizer& speakerTagger() const { return speakerTagger_; }
    const Diarizer& speakerReplacement() const { return speakerReplacement_; }
    bool speakerLoading() const { return speakerLoading_; }
    const std::optional<Model>& speakerFellBack() const { return speakerFellBack_; }
    bool speakerIdActive() const { return speakerIdActive_; }
    // The load in flight, or the last one.
    const MainTask& loadTask() const { return loadTask_; }
    // A new session's speaker state: a fresh splitter, no line audio, the diarizer restarted.
    void resetSession();
    // Fed by the capture path with both channels' energies at diarizer positions.
    ChannelTimeline& channelTimeline() { return channelTimeline_; }
    SpeakerSplitter& splitter() { return splitter_; }
    // Drops the audio ranges of lines that were forgotten.
    void forgetLines(const std::set<int>& ids);
    const std::map<int, SampleRange>& lineAudio() const { return lineAudio_; }
    // A number that changes with every session reset; work that started under another
    // number is dropped.
    std::uint64_t sessionGeneration() const { return generation_; }
    // The voice paths and relabel follow-ups still running.
    [[nodiscard]] std::vector<MainTask> voiceWork() const;

    // The handlers of the diarizer's announcements, each run as its own main-thread task.
    void onProvisionalSlot(int slot, int assumed);
    void onConfirmedSlot(int slot);
    void onSlotReady(int slot);
    void reportTaggerOverload(bool offForSession);
    void onTaggerResumed();

    // The log label of a model.
    static QString modelLabel(const std::optional<Model>& model);

    // --- Line decisions ---

    // The line's speaker once the diarizer gave it `slot`; `range` is its audio in diarizer
    // sample positions.
    void commitLineSpeaker(int line, int slot, SampleRange range);
    // A line committed before the diarizer answered gets its speaker `slot` and its audio
    // range, without a decision; nothing for a line that is gone.
    void assignLineSpeaker(int line, int slot, SampleRange range);
    // The main-thread half of a line's voice path, once its voice was embedded (or could not
    // be): the splitter's decision with the voice, a move by voice, and the follow rule.
    void applyLineVoice(int line, int slot, std::optional<SpeakerSplitter::Channel> channel,
                        double seconds, SampleRange range,
                        const std::optional<std::vector<float>>& vector);
    void applySpeakerDecision(const SpeakerSplitter::Decision& decision, int line, int slot);
    // Moves one line, unless the user relabelled it or it is there already.
    void moveLine(int line, int slot);
    // Moves a line whose voice clearly is a remembered, named speaker's.
    void moveLineByVoice(int line, const std::vector<float>& vector, double seconds);
    // Compares a split speaker's voice with the library at its 3rd, 6th and 12th line.
    void checkSplitSpeakerVoice(int speaker);

    // --- Names, merges and relabels ---

    void renameSpeaker(int slot, const QString& name);
    void mergeSpeakers(int from, int into);
    void passRenameToNotes(const QString& oldName, const QString& newName);
    [[nodiscard]] std::optional<int> otherSlotNamed(const QString& name, int slot) const;
    [[nodiscard]] int lineCount(int slot) const;
    // The splitter heard one voice in two speakers.
    void joinOneVoice(int from, int into);

    // The user's word that one line is `name`'s.
    void relabelLine(int line, const QString& name);
    // Giving `speaker` the name that `holder` carries, settled by how many of the speaker's
    // line voices sound like the holder: false when they merged (or are one speaker already),
    // true when lines moved (the line asked about, `line`, when it is the speaker's, else the
    // lines sorted apart by voice), none when no line sounds like the holder and the user is
    // to decide.
    [[nodiscard]] std::optional<bool> settleSameName(int holder, int speaker,
                                                     std::optional<int> line);
    void sortSpeakersApart(int a, int b);
    void relabelOnlyThisLine(int line, int slot);
    void resortAfterRelabel(int target, int previous);

    [[nodiscard]] int root(int slot) const;

signals:
    void speakerIdActiveChanged();
    // A speaker was given a name: the names present changed.
    void speakerNamed();

private:
    struct Loaded {
        Diarizer diarizer;
        QString error;
        std::optional<Model> used;
        bool fellBack = false;
    };

    bool speakerIdSwitchedOff() const;
    void setSpeakerIdActive(bool active);
    static QCoro::Task<> loadSpeakerTagger(QPointer<SpeakerControl> self, Model requested,
                                           std::optional<Model> fallback,
                                           std::chrono::steady_clock::time_point started);
    void finishSpeakerTaggerLoad(Loaded loaded, const Model& requested,
                                 std::chrono::steady_clock::time_point started);
    void promoteReplacementTagger();
    void wireCallbacks(SpeakerDiarizer& diarizer);

    static QCoro::Task<> assignLineByVoice(QPointer<SpeakerControl> self, Diarizer diarizer,
                                           SampleRange range, int line, int slot,
                                           std::optional<SpeakerSplitter::Channel> channel,
                                           double seconds);
    void settleLine(int line, SpeakerSplitter::Id base, bool voiced, SampleRange range);
    static QCoro::Task<> relabelLineVoice(QPointer<SpeakerControl> self, Diarizer diarizer,
                                          SampleRange range, int line, int target, bool newSpeaker,
                                          double seconds, int previous);
    void setLineSpeaker(int line, int slot);
    // Keeps the line's audio range, the newest 400 to 600 lines' at most.
    void recordLineAudio(int line, SampleRange range);
    bool voiceprintsOn() const;

    Services& services_;
    SessionControl& session_;
    CaptionControl& captions_;
    NotesControl& notes_;
    RecognizerControl& recognizer_;
    VoiceControl* voices_ = nullptr;

    Diarizer speakerTagger_;
    Diarizer speakerReplacement_;
    bool speakerLoading_ = false;
    std::optional<Model> speakerFellBack_;
    bool speakerIdActive_ = false;
    MainTask loadTask_;

    ChannelTimeline channelTimeline_;
    SpeakerSplitter splitter_;
    std::map<int, SampleRange> lineAudio_;
    // Lines the user relabelled this session, whether or not their voice was known then.
    std::set<int> relabelled_;
    std::uint64_t generation_ = 0;
    std::vector<MainTask> voiceTasks_;
};

} // namespace corvela
