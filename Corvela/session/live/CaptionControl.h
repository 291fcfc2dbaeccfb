#pragma once

#include "async/MainTask.h"
#include "async/TaskChain.h"
#include "languages/Wording.h"
#include "recognition/CaptionModel.h"
#include "recognition/TranscriptEvent.h"
#include "recognition/TranscriptQuote.h"
#include "session/live/CaptionHold.h"
#include "session/live/SampleRange.h"
#include "session/live/Spoken.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace corvela {

class AudioControl;
class KnowledgeControl;
class LineFollowUp;
class LineSpeakerSteps;
class NotesControl;
class RecognizerControl;
class TranslationControl;
class VocabularyControl;
struct Services;

// The captions concern and the live transcript's spine. Every recognizer event comes here:
// partial text becomes the throttled partial line, every final text becomes a caption line
// through commitLine, status text becomes a status line. commitLine is the one place where a
// final line enters the system: the vocabulary corrector (misheard forms, then the hot-word
// respelling), the caption line and its times, its speaker, the recent-lines context, the
// "[asr] " log line, the notes-and-questions feed (held back while the line's correction is
// pending), the knowledge base's live text every fifth final, and last the line follow-up
// (translation, or correction).
//
// Lines that must wait for other work go through the commit chain, so that captions keep the
// recognizer's order.
//
// It is the only writer of the live transcript: the other concerns change it through
// editCaptions(). Every change is published as what it did to the shown lines (the held ones
// while the captions are held), row by row: lineInserted, lineChanged, lineRemoved and
// lineMoved, in an order that turns the shown lines before into the shown lines after, then
// captionsChanged. A list model that applies them in order holds the shown lines. Main
// thread only; a slot of the row signals must not change the captions.
class CaptionControl : public QObject {
    Q_OBJECT

public:
    using Time = std::chrono::system_clock::time_point;

    static constexpr std::chrono::milliseconds kPartialInterval{150};
    static constexpr qsizetype kContextLines = 10;

    // The services and the concerns passed in belong to the controller and outlive this one.
    CaptionControl(Services& services, RecognizerControl& recognizer, AudioControl& audio,
                   VocabularyControl& vocabulary, NotesControl& notes, KnowledgeControl& knowledge,
                   TranslationControl& translation, QObject* parent = nullptr);
    ~CaptionControl() override;

    const CaptionModel& captions() const { return captions_; }
    // The other concerns' edits (speakers, translations, corrections): `change` edits the
    // transcript, then the change is published. Edits may nest; the outermost publishes.
    void editCaptions(const std::function<void(CaptionModel&)>& change);

    // Where committed lines go after the notes feed; none until set. Not owned: the controller
    // sets it once and clears it in its destructor, before the follow-up is destroyed.
    void setFollowUp(LineFollowUp* followUp) { followUp_ = followUp; }
    // The road of final lines while the live diarizer hears the session; none until set. Not
    // owned: the controller sets it once and destroys the steps together with this concern.
    void setLineSpeakers(LineSpeakerSteps* steps) { lineSpeakers_ = steps; }

    const QStringList& context() const { return context_; }
    const std::map<int, QString>& pendingAnalysis() const { return pendingAnalysis_; }
    // A held line's speaker prefix follows its speaker; lines not held are left alone.
    void setHeldPrefix(int id, const QString& prefix);
    // Every held prefix that is exactly `from` becomes `to`.
    void renameHeldPrefixes(const QString& from, const QString& to);
    const std::optional<TranscriptQuote>& quote() const { return quote_; }
    // The quote sheet was closed: no quote until the next is published.
    void clearQuote();

    void handleTranscriptEvent(const TranscriptEvent& event);

    // Commits one final line (see the class comment) and returns its id. `speaker` 0 or less
    // is no speaker; `range` plus `origin` are sample-clock positions that give the line's
    // span unless `skipClock` is set or `span` is given. A line spoken in minutes the user
    // had forgotten by then is dropped: 0, no line.
    int commitLine(const QString& text, std::optional<int> speaker,
                   std::optional<SampleRange> range, std::int64_t origin, bool skipClock,
                   std::optional<Spoken> span);

    // Runs `step` after every step enqueued before it.
    MainTask enqueueCommit(TaskChain::Step step);
    const MainTask& commitChain() const { return commitChain_.last(); }

    // The exact span between two sample-clock positions; none when the clock cannot date
    // either.
    [[nodiscard]] std::optional<Spoken> spokenSpan(std::int64_t start, std::int64_t end) const;

    // Ends the hold of a line whose correction or translation settled: the line, with the
    // speaker prefix it was held with, goes to the notes and questions engines.
    void releasePendingLine(int id);
    // Releases every held line, in the order of their ids.
    void flushPendingLines();
    // The newest context entry that is exactly `from` becomes `to`; at most one changes.
    void replaceInContext(const QString& from, const QString& to);

    static constexpr std::chrono::seconds kPromptHoldLimit{180};

    // Turns one reason to hold the shown lines on or off. While any hold is in force the
    // views show the lines as they were when the first one began; a prompt hold ends by
    // itself after 180 s.
    void holdCaptions(bool on, CaptionHold reason);
    // Ends every hold at once, silently.
    void clearCaptionHolds();
    // What the caption views show: the held lines while held, else the live ones.
    [[nodiscard]] const std::vector<CaptionLine>& displayedLines() const {
        return heldLines_ ? *heldLines_ : captions_.lines;
    }
    const std::set<CaptionHold>& captionHolds() const { return captionHolds_; }
    bool captionsHeld() const { return heldLines_.has_value(); }

    // A pause (at `pausedAt`) cut off the utterance being spoken and the recognizer has
    // stopped: the words it left as the partial line become a line of their own, ending at
    // the pause, so that nothing of them runs into the first line after the pause.
    void endInterruptedUtterance(Time pausedAt);
    // Listening resumed: the next line begins now, not at the last line before the pause.
    void resumeUtterances();

    // The captions' part of a new session: the lines go, the context empties, an unfinished
    // utterance is forgotten, and lines still held back go to the notes and questions first.
    void resetLive();

    // Forgets the last `minutes` of the session everywhere its words and audio are: the
    // captions, the recording, the notes and questions engines, the recent-lines context,
    // the lines held for their correction and the knowledge base's live text; logs and shows
    // how many lines went. The partial line goes too, and so does every line still on its way
    // that was spoken, even in part, in those minutes. The ids removed go out through
    // linesForgotten.
    void forgetLast(int minutes);

    // A user message: logged, and shown as a status line outside demo mode, worded in the
    // interface language whenever it is shown. The text is a bilingual literal.
    void statusLine(const QString& message);
    void statusLine(const Wording& message);

    // Handles "pelnor://t/<Unix seconds>": shows the transcript around that moment. False for
    // any other link, which is left to the desktop.
    bool openTimeLink(const QString& link);
    // Publishes the quote of the archived lines around `seconds` (2 on each side); says so
    // when that part of the transcript is gone.
    void showTranscriptMoment(double seconds);

signals:
    // The transcript changed, after its row signals.
    void captionsChanged();
    // A shown line entered at `row`, changed at `row`, left `row`, moved from `from` up to
    // `to` (to < from).
    void lineInserted(int row, const corvela::CaptionLine& line);
    void lineChanged(int row, const corvela::CaptionLine& line);
    void lineRemoved(int row);
    void lineMoved(int from, int to);
    void heldLinesChanged();
    void quoteChanged();
    // These lines are gone from the captions; whoever holds them drops them too.
    void linesForgotten(const std::set<int>& ids);

private:
    // One change of the transcript: the shown lines are noted when the outermost begins and
    // the difference is published when it ends.
    class Change {
    public:
        explicit Change(CaptionControl& control);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        CaptionControl& control_;
    };

    void publishShownLines();
    void addStatusLine(const Wording& message);
    void finalStart();
    static QCoro::Task<> releasePromptHold(QPointer<CaptionControl> self,
                                           std::shared_ptr<pelnor::Clock> clock,
                                           std::shared_ptr<CancellationToken> cancel);
    static QCoro::Task<> flushPartial(QPointer<CaptionControl> self,
                                      std::shared_ptr<pelnor::Clock> clock,
                                      std::uint64_t generation,
                                      std::shared_ptr<CancellationToken> cancel);

    Services& services_;
    RecognizerControl& recognizer_;
    AudioControl& audio_;
    VocabularyControl& vocabulary_;
    NotesControl& notes_;
    KnowledgeControl& knowledge_;
    TranslationControl& translation_;
    LineFollowUp* followUp_ = nullptr;
    LineSpeakerSteps* lineSpeakers_ = nullptr;

    CaptionModel captions_;
    std::optional<TranscriptQuote> quote_;
    QStringList context_;
    std::optional<QString> pendingPartial_;
    MainTask partialFlush_;
    std::uint64_t flushGeneration_ = 0;
    std::map<int, QString> pendingAnalysis_;
    std::optional<Time> utteranceStart_;
    Time lastFinalAt_;
    // The last forget: the moment it was asked and its cut-off.
    struct Forgotten {
        Time at;
        Time cutOff;
    };
    std::optional<Forgotten> forgotten_;
    TaskChain commitChain_;
    std::set<CaptionHold> captionHolds_;
    std::optional<std::vector<CaptionLine>> heldLines_;
    MainTask holdRelease_;
    int changeDepth_ = 0;
    std::vector<CaptionLine> shownBefore_;
};

} // namespace corvela
