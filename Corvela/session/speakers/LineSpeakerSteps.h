#pragma once

#include "async/MainTask.h"
#include "recognition/TimedRun.h"
#include "session/live/SampleRange.h"
#include "session/live/Spoken.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

class AudioControl;
class CaptionControl;
class RecognizerControl;
class SpeakerControl;
class Transcriber;
struct Services;

// The live transcript's road for final lines while the live diarizer hears the session: which
// way each final goes and the steps that take it there. A plain final waits in the commit
// chain for the diarizer's speakers of its span; a word-timed final is cut at speaker changes
// by its runs; a ranged final of a fast recognizer is cut at speaker changes and each part
// recognized again; the last ranged finals of a stopping recognizer go whole, as plain ones.
// A line that cannot wait (a diarizer that trails far behind, a slow recognizer) is committed
// as soon as the lines ahead of it in the chain are, at once when none waits, and gets its
// speaker later. Every line committed with a speaker and a range then gets its speaker
// decision (SpeakerControl::commitLineSpeaker).
//
// Positions here are the diarizer's (the recognizer's offsets plus its transcriberOrigin);
// `diff` turns them into sample-clock positions. The diarizer's answers are awaited off the
// main thread; an answer that comes back after the session was reset is dropped, so no line
// of an earlier session lands in the next one. Main thread only.
class LineSpeakerSteps : public QObject {
    Q_OBJECT

public:
    using Diarizer = std::shared_ptr<SpeakerDiarizer>;
    using Segment = SpeakerDiarizer::Segment;

    // Lines wait in the commit chain only for a diarizer whose answers trail the audio by at
    // most this much.
    static constexpr double kChainTrailSeconds = 1.5;
    // A ranged line is re-recognized only while the recognizer runs at least twice as fast
    // as speech.
    static constexpr double kRetranscribeFactor = 0.5;
    // Parts shorter than 0.6 s are not recognized again.
    static constexpr std::int64_t kRetranscribeSamples = 9'600;

    // One piece of a line that changes speaker.
    struct Part {
        QString text;
        int speaker = 0;
        SampleRange range;
        bool operator==(const Part&) const = default;
    };

    // The services and the concerns passed in belong to the controller and outlive this one.
    LineSpeakerSteps(Services& services, CaptionControl& captions, RecognizerControl& recognizer,
                     AudioControl& audio, SpeakerControl& speakers, QObject* parent = nullptr);
    ~LineSpeakerSteps() override;

    // The diarizer that hears the session's audio; none while speakers are not told apart.
    [[nodiscard]] Diarizer diarizer() const;

    // Each takes a final line of its kind when a diarizer hears the session, and says whether
    // it did; a line not taken is committed as without a diarizer. `span` is the plain line's
    // wall-clock span; runs and positions are the recognizer's.
    bool takeFinal(const QString& text, const Spoken& span);
    bool takeFinalTimed(const QString& text, const std::vector<TimedRun>& runs);
    bool takeFinalRange(const QString& text, std::int64_t start, std::int64_t end);

    // The speaker decision of a line just committed with `speaker` and a diarizer range.
    void lineDecision(int line, int speaker, SampleRange range);

    // Whether the slow-recognition warning was given in the life of this controller.
    bool warnedSlowDevice() const { return warnedSlowDevice_; }
    // The lines committed at once whose speaker is still being asked for.
    [[nodiscard]] std::vector<MainTask> laterWork() const;

    // The speaker with the most samples in `segments`; none for no segments.
    [[nodiscard]] static std::optional<int> dominantSpeaker(const std::vector<Segment>& segments);
    // A word-timed line cut where its runs change speaker: each run goes to the segment that
    // holds its middle (the last segment when none does), neighbouring runs of one speaker are
    // joined without a separator, and parts whose text is only blanks are dropped.
    [[nodiscard]] static std::vector<Part> splitRuns(const std::vector<Segment>& segments,
                                                     const std::vector<TimedRun>& runs,
                                                     std::int64_t transcriberOrigin);
    // "S1/S2/…" of the parts' speakers, for the log.
    [[nodiscard]] static QString partLabels(const std::vector<Part>& parts);

private:
    // What a step needs to know to drop its answer: the session it was asked in.
    struct Asked {
        QPointer<LineSpeakerSteps> self;
        Diarizer diarizer;
        std::uint64_t generation = 0;
    };

    Asked ask(Diarizer diarizer);
    // True while the controller lives and the session was not reset since the question.
    static bool current(const Asked& asked);
    // The same for a line still to be committed; logs when it is dropped.
    static bool stillCurrent(const Asked& asked, const QString& text);
    // A line that is not cut: it waits in the commit chain for its speaker while the
    // diarizer's answers trail little, else it is committed in turn.
    void commitUnsplit(Diarizer diarizer, const QString& text, SampleRange range,
                       std::optional<Spoken> span);
    // A line committed without waiting for its speaker, which it gets later; it still comes
    // after the lines waiting in the commit chain.
    void commitInTurn(Diarizer diarizer, const QString& text, SampleRange range,
                      std::optional<Spoken> span);
    void commitNow(Diarizer diarizer, const QString& text, SampleRange range,
                   std::optional<Spoken> span);
    void commitWhole(const QString& text, std::optional<int> speaker, SampleRange range,
                     std::int64_t diff);
    void commitParts(const std::vector<Part>& parts, std::int64_t diff);
    void assignSpeakerLater(Diarizer diarizer, int line, SampleRange range);

    static QCoro::Task<> commitWithSpeaker(Asked asked, SampleRange range, QString text,
                                           std::optional<Spoken> span);
    static QCoro::Task<> commitWhenReached(Asked asked, SampleRange range, QString text,
                                           std::optional<Spoken> span);
    static QCoro::Task<> splitByRetranscription(Asked asked, SampleRange range, QString text,
                                                std::int64_t diff,
                                                std::shared_ptr<Transcriber> transcriber);
    static QCoro::Task<> splitByTimedRuns(Asked asked, SampleRange range, QString text,
                                          std::int64_t diff, std::vector<TimedRun> runs,
                                          std::int64_t transcriberOrigin);
    static QCoro::Task<> speakerLater(Asked asked, int line, SampleRange range,
                                      std::shared_ptr<CancellationToken> cancel);

    Services& services_;
    CaptionControl& captions_;
    RecognizerControl& recognizer_;
    AudioControl& audio_;
    SpeakerControl& speakers_;
    bool warnedSlowDevice_ = false;
    std::vector<MainTask> laterTasks_;
};

} // namespace corvela
