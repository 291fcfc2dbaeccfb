/*
 * Turns recognizer events into caption lines and passes each finished line on to notes, knowledge
 * and translation. Partials are collected and shown by a timed flush; a final drops the waiting
 * partial and goes to the speaker steps, or to commitLine() when they do not take it. Edits made
 * inside a Change scope are announced together when the outermost scope ends. A hold keeps a
 * frozen copy of the lines while the model goes on changing. Forgetting leaves a time window
 * behind, against which later partials and commits are checked.
 */
#include "session/live/CaptionControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "binding/KeyedDiff.h"
#include "languages/TranslationBackend.h"
#include "languages/Wording.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/LineFollowUp.h"
#include "session/live/RecognizerControl.h"
#include "session/notes/NotesControl.h"
#include "session/speakers/LineSpeakerSteps.h"
#include "session/translation/TranslationControl.h"
#include "session/vocabulary/VocabularyControl.h"
#include "settings/PerfMonitor.h"
#include "settings/Settings.h"

#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace corvela {
CaptionControl::CaptionControl(Services& services, RecognizerControl& recognizer,
                               AudioControl& audio, VocabularyControl& vocabulary,
                               NotesControl& notes, KnowledgeControl& knowledge,
                               TranslationControl& translation, QObject* parent)
    : QObject(parent), services_(services), recognizer_(recognizer), audio_(audio),
      vocabulary_(vocabulary), notes_(notes), knowledge_(knowledge), translation_(translation),
      captions_(services.clock), lastFinalAt_(services.clock->wall()) {}

// Both tasks reach this object through a guarded pointer, so one that wakes later finds it gone
// and returns.
CaptionControl::~CaptionControl() {
    partialFlush_.cancel();
    holdRelease_.cancel();
}

// Only the outermost scope takes the snapshot and only its end publishes. An edit inside another
// goes through depths 1, 2, 1, 0 and is announced once, at 0.
CaptionControl::Change::Change(CaptionControl& control) : control_(control) {
    if (control_.changeDepth_++ == 0) {
        control_.shownBefore_ = control_.displayedLines();
    }
}

CaptionControl::Change::~Change() {
    if (--control_.changeDepth_ == 0) {
        control_.publishShownLines();
    }
}

void CaptionControl::editCaptions(const std::function<void(CaptionModel&)>& change) {
    const Change scope(*this);
    change(captions_);
}

// Compares the snapshot with the lines shown now, matching them by row, and sends one signal per
// difference. captionsChanged follows even when no line differs, since an edit may have changed
// other parts of the model.
void CaptionControl::publishShownLines() {
    const std::vector<CaptionLine> before = std::exchange(shownBefore_, {});
    const std::vector<CaptionLine>& after = displayedLines();
    for (const KeyedEdit& edit : keyedDiff(before, after, &CaptionLine::row)) {
        switch (edit.kind) {
        case KeyedEdit::Kind::remove:
            emit lineRemoved(edit.row);
            break;
        case KeyedEdit::Kind::insert:
            emit lineInserted(edit.row, after[static_cast<std::size_t>(edit.source)]);
            break;
        case KeyedEdit::Kind::move:
            emit lineMoved(edit.from, edit.row);
            break;
        case KeyedEdit::Kind::change:
            emit lineChanged(edit.row, after[static_cast<std::size_t>(edit.source)]);
            break;
        }
    }
    emit captionsChanged();
}

void CaptionControl::handleTranscriptEvent(const TranscriptEvent& event) {
    const Time now = services_.clock->wall();
    const std::int64_t clockOrigin = recognizer_.clockOrigin();
    std::visit(
        [&]<class Case>(const Case& c) {
            if constexpr (std::is_same_v<Case, TranscriptEvent::Partial>) {
                // An utterance counts as begun when its first partial arrives; later partials keep
                // that time.
                if (!utteranceStart_) {
                    utteranceStart_ = now;
                }
                // forgetLast() leaves utteranceStart_ as it is, so the rest of an utterance that
                // was under way keeps its old start and stays hidden until a final resets it.
                if (forgotten_ && *utteranceStart_ < forgotten_->at) {
                    return; // the words of a forgotten utterance are not shown again
                }
                pendingPartial_ = c.text;
                // The flush already waiting shows whatever is newest when it wakes. Of three
                // partials within one interval only the third reaches the lines.
                if (partialFlush_) {
                    return;
                }
                const std::uint64_t generation = ++flushGeneration_;
                QPointer<CaptionControl> self = this;
                partialFlush_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
                    return flushPartial(self, services_.clock, generation, std::move(cancel));
                });
            } else if constexpr (std::is_same_v<Case, TranscriptEvent::Final>) {
                // Built before finalStart(), which clears utteranceStart_ and moves lastFinalAt_
                // to now. Without a partial the utterance is taken to begin at the last final. The
                // `false` marks the times as estimates from the wall clock and not from sample
                // positions.
                const Spoken span{utteranceStart_.value_or(lastFinalAt_), now, false};
                finalStart();
                // True means that the speaker steps took the line over; committing it here as well
                // would show it twice.
                if (!lineSpeakers_ || !lineSpeakers_->takeFinal(c.text, span)) {
                    commitLine(c.text, std::nullopt, std::nullopt, 0, true, span);
                }
            } else if constexpr (std::is_same_v<Case, TranscriptEvent::FinalTimed>) {
                const Spoken heard{utteranceStart_.value_or(lastFinalAt_), now, false};
                finalStart();
                if (lineSpeakers_ && lineSpeakers_->takeFinalTimed(c.text, c.runs)) {
                    return;
                }
                std::optional<Spoken> span;
                if (!c.runs.empty()) {
                    // The runs count from the recognizer's own origin, which is added to get a
                    // position on the sample clock: origin 16000 and offset 8000 give sample
                    // 24000, or 1.5 seconds at 16 kHz. If either end has no offset, no exact span
                    // is made.
                    const auto first = sampleOffset(c.runs.front().start);
                    const auto last = sampleOffset(c.runs.back().end);
                    span = first && last ? spokenSpan(clockOrigin + *first, clockOrigin + *last)
                                         : std::nullopt;
                }
                // Without runs to cut it by (a recognizer's last words as it stops), it goes as
                // a plain final: after the lines still waiting for their speakers, not ahead.
                if (lineSpeakers_ && lineSpeakers_->takeFinal(c.text, span.value_or(heard))) {
                    return;
                }
                // The span may be empty here, unlike the one offered to the speaker steps;
                // commitLine() then stores no times of its own for the line.
                commitLine(c.text, std::nullopt, std::nullopt, 0, true, span);
            } else if constexpr (std::is_same_v<Case, TranscriptEvent::FinalRange>) {
                finalStart();
                if (!lineSpeakers_ || !lineSpeakers_->takeFinalRange(c.text, c.start, c.end)) {
                    commitLine(c.text, std::nullopt, std::nullopt, 0, true,
                               spokenSpan(clockOrigin + c.start, clockOrigin + c.end));
                }
            } else {
                services_.logInfo(c.text);
                editCaptions([&](CaptionModel& model) { model.addStatus(Wording::of(c.text)); });
            }
        },
        event.value);
}

// The common start of every final: an unshown partial is dropped, the utterance ends.
void CaptionControl::finalStart() {
    // Cancelling wakes the sleeping flush, which finds nothing to show once pendingPartial_ is
    // empty. The empty handle lets the next partial start a new flush.
    partialFlush_.cancel();
    partialFlush_ = MainTask();
    pendingPartial_.reset();
    utteranceStart_.reset();
    lastFinalAt_ = services_.clock->wall();
}

// Makes a final line of whatever was heard when listening pauses in the middle of an utterance.
// The waiting partial is preferred because it is newer than the one shown; the last line serves
// only while it is a partial.
void CaptionControl::endInterruptedUtterance(Time pausedAt) {
    std::optional<QString> text = pendingPartial_;
    if (!text && captions_.partialActive && !captions_.lines.empty()) {
        text = captions_.lines.back().text;
    }
    // The first partial can arrive after the pause was noted, so the start is capped: started at
    // 12 s and paused at 10 s gives a span from 10 to 10, never one that runs backwards.
    const Spoken span{std::min(utteranceStart_.value_or(pausedAt), pausedAt), pausedAt, false};
    finalStart();
    // With no words to keep, the partial line is removed, not committed as an empty one.
    if (!text || text->trimmed().isEmpty()) {
        captions_.dropPartial();
        emit captionsChanged();
        return;
    }
    if (!lineSpeakers_ || !lineSpeakers_->takeFinal(*text, span)) {
        commitLine(*text, std::nullopt, std::nullopt, 0, true, span);
    }
}

// The pause must not count as speech: with the old lastFinalAt_, a final that comes without a
// partial would get a span reaching back across it.
void CaptionControl::resumeUtterances() {
    utteranceStart_.reset();
    lastFinalAt_ = services_.clock->wall();
}

// The clock is passed as a shared pointer because the sleep uses it even when this object has gone
// in the meantime.
QCoro::Task<> CaptionControl::flushPartial(QPointer<CaptionControl> self,
                                           std::shared_ptr<pelnor::Clock> clock,
                                           std::uint64_t generation,
                                           std::shared_ptr<CancellationToken> cancel) {
    // Woken early by a final's cancel, the body still runs: it shows a partial that came
    // after the final, if any.
    co_await awaitEnd(cancellableSleep(*clock, kPartialInterval, cancel));
    if (!self) {
        co_return;
    }
    if (self->pendingPartial_) {
        self->editCaptions([&](CaptionModel& model) { model.showPartial(*self->pendingPartial_); });
    }
    self->pendingPartial_.reset();
    // A newer flush started after a final keeps its handle.
    if (self->flushGeneration_ == generation) {
        self->partialFlush_ = MainTask();
    }
}

// Runs in a fixed order: the forgotten check, the vocabulary fix, the model with times and
// speaker, then notes or hold, and translation last. A dropped line returns 0 and leaves no trace
// in any of them. `origin` shifts `range` onto the sample clock; the speaker steps get the range
// unshifted.
int CaptionControl::commitLine(const QString& text, std::optional<int> speaker,
                               std::optional<SampleRange> range, std::int64_t origin,
                               bool skipClock, std::optional<Spoken> span) {
    if (!span && range && !skipClock) {
        span = spokenSpan(range->start + origin, range->end + origin);
    }
    if (forgotten_) {
        const Time now = services_.clock->wall();
        const Time from = span ? span->from : now;
        const Time to = span ? std::max(span->from, span->to) : now;
        // Drops a line that overlaps the forgotten window. With a window from 10:00 to 10:05, a
        // line spoken from 9:58 to 10:01 goes, and one that starts at 10:05 stays.
        if (to >= forgotten_->cutOff && from < forgotten_->at) {
            return 0;
        }
    }
    const QString corrected = vocabulary_.corrector().apply(text);
    if (corrected != text) {
        services_.logInfo(QStringLiteral("[asr] vocabulary fix: ") + text + QStringLiteral(" -> ") +
                          corrected);
    }

    // An optional, so the scope can be ended by hand further down; until then the text, the times
    // and the speaker count as one edit.
    std::optional<Change> change(std::in_place, *this);
    const int id = captions_.commit(corrected);

    // Times are kept only for a line that reached the archive, and the end is never set before the
    // start. `spoken` collects the ids whose times come from sample positions.
    if (span && captions_.archive.contains(id)) {
        captions_.starts[id] = span->from;
        captions_.times[id] = std::max(span->from, span->to);
        if (span->exact) {
            captions_.spoken.insert(id);
        }
    }

    // A speaker number of 0 or below counts as no speaker.
    const bool hasSpeaker = speaker && *speaker > 0;
    if (hasSpeaker) {
        captions_.setSpeaker(id, *speaker);
        if (range && lineSpeakers_) {
            lineSpeakers_->lineDecision(id, *speaker, *range);
        }
    }

    PerfMonitor::perfAsrLines.fetch_add(1, std::memory_order_relaxed);

    // Makes room for the line appended next. Were the limit 3 with 3 lines held, 3 - 3 + 1 = 1
    // line goes, and the append brings the list back to 3.
    if (context_.size() >= kContextLines) {
        context_.remove(0, context_.size() - kContextLines + 1);
    }
    context_.append(corrected);

    // The speaker the line shows once its decision moved it, if it did.
    const QString prefix = hasSpeaker ? captions_.speakerPrefix(id) : QString();
    services_.logInfo(QStringLiteral("[asr] ") + prefix + corrected);

    const bool translating = translation_.translateEnabled();
    // The line waits only while correction is active and translation is either off or done by the
    // language model. With another translation backend it goes to the notes at once, as it stands.
    const bool heldBack =
        followUp_ && followUp_->captionCorrectionActive() &&
        (!translating ||
         translationBackend(services_.settings->string(QStringLiteral("translationBackend"))) ==
             TranslationBackend::languageModel);
    if (heldBack) {
        pendingAnalysis_[id] = prefix;
    } else {
        notes_.feedNotesAndQuestions(prefix + corrected);
    }

    knowledge_.countFinalLine(captions_);
    // Ends the edit first, so the new line has been announced before a translation or correction
    // is asked for it.
    change.reset();

    if (followUp_) {
        if (translating) {
            // The context passed along already ends with this line itself.
            followUp_->enqueueTranslation(id, corrected, context_);
        } else if (pendingAnalysis_.contains(id)) {
            followUp_->correctCaption(id, corrected, context_);
        }
    }
    return id;
}

MainTask CaptionControl::enqueueCommit(TaskChain::Step step) {
    return commitChain_.enqueue(std::move(step));
}

std::optional<Spoken> CaptionControl::spokenSpan(std::int64_t start, std::int64_t end) const {
    const auto from = audio_.audioClock().date(start);
    const auto to = audio_.audioClock().date(end);
    // One unknown end gives no span at all, since the result is marked as exact.
    if (!from || !to) {
        return std::nullopt;
    }
    return Spoken{*from, *to, true};
}

// Feeds a held line to the notes with the text the archive has now, which may have been corrected
// since the commit; that is why only the prefix is stored. An id that is not held is ignored, so a
// second release does not feed the line twice.
void CaptionControl::releasePendingLine(int id) {
    const auto held = pendingAnalysis_.find(id);
    if (held == pendingAnalysis_.end()) {
        return;
    }
    const QString prefix = held->second;
    pendingAnalysis_.erase(held);
    // A line that has left the archive meanwhile is dropped silently.
    if (const auto line = captions_.archive.find(id); line != captions_.archive.end()) {
        notes_.feedNotesAndQuestions(prefix + line->second);
    }
}

void CaptionControl::flushPendingLines() {
    // begin() is taken afresh each time, because the release erases the entry; that erase is also
    // what ends the loop.
    while (!pendingAnalysis_.empty()) {
        releasePendingLine(pendingAnalysis_.begin()->first);
    }
}

void CaptionControl::replaceInContext(const QString& from, const QString& to) {
    // The same words can have been said more than once, and the latest occurrence is the one
    // replaced. A line already pushed out of the context is left alone.
    const qsizetype at = context_.lastIndexOf(from);
    if (at >= 0) {
        context_[at] = to;
    }
}

// The prefix was fixed at commit; this keeps it in step when the line gets another speaker while
// it waits.
void CaptionControl::setHeldPrefix(int id, const QString& prefix) {
    if (const auto held = pendingAnalysis_.find(id); held != pendingAnalysis_.end()) {
        held->second = prefix;
    }
}

void CaptionControl::renameHeldPrefixes(const QString& from, const QString& to) {
    // Held lines are found by the prefix text itself, so every one that carries the old prefix
    // changes.
    for (auto& [id, prefix] : pendingAnalysis_) {
        if (prefix == from) {
            prefix = to;
        }
    }
}

// The reasons form a set, and the lines stay frozen until the last one is taken away: with two
// reasons on, switching one off changes nothing in view.
void CaptionControl::holdCaptions(bool on, CaptionHold reason) {
    // Any call for the prompt ends the running time limit, so switching it on again starts the
    // limit anew and switching it off leaves no timer behind.
    if (reason == CaptionHold::prompt) {
        holdRelease_.cancel();
        holdRelease_ = MainTask();
    }
    const bool changed = on ? captionHolds_.insert(reason).second : captionHolds_.erase(reason) > 0;
    if (changed) {
        QStringList names;
        for (CaptionHold hold : captionHolds_) {
            names.append(u'"' + captionHoldName(hold) + u'"');
        }
        names.sort();
        services_.logInfo(QStringLiteral("[captions] hold ") + captionHoldName(reason) +
                          (on ? QStringLiteral(" on") : QStringLiteral(" off")) +
                          QStringLiteral(", held: [") + names.join(QStringLiteral(", ")) + u']');
    }
    if (captionHolds_.empty()) {
        if (heldLines_) {
            {
                // Opened while the frozen copy is still in place, so its end publishes what
                // changed during the hold. The inner block makes that happen before
                // heldLinesChanged goes out.
                const Change scope(*this);
                heldLines_.reset();
            }
            emit heldLinesChanged();
        }
        return;
    }
    // A second reason keeps the copy made for the first, so the view does not jump.
    if (!heldLines_) {
        heldLines_ = captions_.lines;
        emit heldLinesChanged();
    }
    if (on && reason == CaptionHold::prompt) {
        QPointer<CaptionControl> self = this;
        std::shared_ptr<pelnor::Clock> clock = services_.clock;
        holdRelease_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
            return releasePromptHold(self, clock, std::move(cancel));
        });
    }
}

QCoro::Task<> CaptionControl::releasePromptHold(QPointer<CaptionControl> self,
                                                std::shared_ptr<pelnor::Clock> clock,
                                                std::shared_ptr<CancellationToken> cancel) {
    co_await awaitEnd(cancellableSleep(*clock, kPromptHoldLimit, cancel));
    // A cancelled sleep wakes early. Unlike the partial flush this must stop then, or renewing the
    // prompt's hold would release it at once.
    if (!self || cancel->isCancelled()) {
        co_return;
    }
    self->holdCaptions(false, CaptionHold::prompt);
}

// Drops all reasons in one go, where holdCaptions() takes away one at a time.
void CaptionControl::clearCaptionHolds() {
    holdRelease_.cancel();
    holdRelease_ = MainTask();
    captionHolds_.clear();
    if (heldLines_) {
        {
            const Change scope(*this);
            heldLines_.reset();
        }
        emit heldLinesChanged();
    }
}

void CaptionControl::resetLive() {
    // Comes before the model is cleared, because held lines read their text from the archive and
    // would otherwise never reach the notes.
    flushPendingLines();
    const Change scope(*this);
    captions_.clear();
    partialFlush_.cancel();
    partialFlush_ = MainTask();
    pendingPartial_.reset();
    utteranceStart_.reset();
    // The window belongs to the lines just cleared and must not drop new ones.
    forgotten_.reset();
    context_.clear();
}

// Removes the last minutes from the captions, the recording, the notes and questions, the held
// lines and the translation context. What is still being spoken is caught later through
// forgotten_.
void CaptionControl::forgetLast(int minutes) {
    const Time cutOff = services_.clock->wall() - std::chrono::minutes(minutes);
    const double ts = std::chrono::duration<double>(cutOff.time_since_epoch()).count();
    std::optional<Change> change(std::in_place, *this);
    const std::set<int> removed = captions_.forget(cutOff);
    // The utterance being spoken began before now: its partial line goes, and its final, when
    // it comes, is dropped by commitLine like every other line spoken in these minutes.
    forgotten_ = Forgotten{.at = services_.clock->wall(), .cutOff = cutOff};
    captions_.dropPartial();
    partialFlush_.cancel();
    partialFlush_ = MainTask();
    pendingPartial_.reset();
    // A next final without a partial starts its span here, at the end of the window. It does not
    // begin before that end, so commitLine() keeps it.
    lastFinalAt_ = forgotten_->at;
    audio_.recorder().forget(cutOff);
    notes_.notes()->forget_after(ts);
    notes_.questions()->forget_after(ts);
    // A held line whose correction comes back later must not reach the engines again.
    for (const int id : removed) {
        pendingAnalysis_.erase(id);
    }
    // The frozen copy is separate from the model and would go on showing the forgotten lines.
    if (heldLines_) {
        std::erase_if(*heldLines_,
                      [&](const CaptionLine& line) { return removed.contains(line.id); });
        emit heldLinesChanged();
    }
    // Rebuilt from what is left, so forgotten words do not go along with later translations. The
    // archive is walked from its end and each line put in front, which keeps the lines in order.
    context_.clear();
    for (auto it = captions_.archive.rbegin();
         it != captions_.archive.rend() && context_.size() < kContextLines; ++it) {
        context_.prepend(it->second);
    }
    knowledge_.updateLiveKnowledgeText(captions_);
    if (!services_.demoLanguage) {
        notes_.setNotesMarkdown(QString::fromStdString(notes_.notes()->markdown()));
    }
    // Ends the edit, so the row signals go out before linesForgotten.
    change.reset();
    emit linesForgotten(removed);
    const QString count = QString::number(removed.size());
    services_.logInfo(QStringLiteral("[privacy] forgot last ") + QString::number(minutes) +
                      QStringLiteral(" min: ") + count + QStringLiteral(" lines"));
    const bool oneLine = removed.size() == 1;
    statusLine(Wording::pair(
        QStringLiteral("已删除最近 %@ 分钟的内容（%@ 句）"),
        minutes == 1 ? (oneLine ? QStringLiteral("Deleted the last %@ minute (%@ line)")
                                : QStringLiteral("Deleted the last %@ minute (%@ lines)"))
                     : (oneLine ? QStringLiteral("Deleted the last %@ minutes (%@ line)")
                                : QStringLiteral("Deleted the last %@ minutes (%@ lines)")),
        {QString::number(minutes), count}));
}

void CaptionControl::statusLine(const QString& message) {
    services_.logInfo(message);
    addStatusLine(Wording::of(message));
}

void CaptionControl::statusLine(const Wording& message) {
    services_.logInfo(message.text());
    addStatusLine(message);
}

void CaptionControl::addStatusLine(const Wording& message) {
    // With a demo language set, messages stay out of the captions and appear only in the log.
    if (!services_.demoLanguage) {
        editCaptions([&](CaptionModel& model) { model.addStatus(message); });
    }
}

// Accepts a link only if its last path segment is a plain decimal number of seconds; segments
// before it are ignored, and a query or fragment makes it fail. True means that the link was
// understood, even when the moment it points to is gone.
bool CaptionControl::openTimeLink(const QString& link) {
    // Matched on the text as written: a URL parser would lower-case the scheme and the host,
    // which must be exactly "pelnor" and "t".
    static const QRegularExpression timeLink(QStringLiteral("^pelnor://t(?:/[^/?#]*)*/([^/?#]*)$"));
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const auto match = timeLink.match(link);
    if (!match.hasMatch()) {
        return false;
    }
    const QString last = match.captured(1);
    if (!decimal.match(last).hasMatch()) {
        return false;
    }
    bool ok = false;
    const double seconds = last.toDouble(&ok);
    // A number can have the right form and still be too large: "1e999" passes the pattern and is
    // refused here.
    if (!ok || !std::isfinite(seconds)) {
        return false;
    }
    showTranscriptMoment(seconds);
    return true;
}

void CaptionControl::clearQuote() {
    if (quote_) {
        quote_.reset();
        emit quoteChanged();
    }
}

// The seconds count from the epoch of the wall clock, the same scale forgetLast() uses for the
// notes.
void CaptionControl::showTranscriptMoment(double seconds) {
    const auto moment =
        Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(seconds)));
    // Stored and announced even when nothing was found, so a quote from an earlier link does not
    // stay in view.
    quote_ = captions_.quote(moment, 2);
    emit quoteChanged();
    if (!quote_) {
        statusLine(QStringLiteral("[笔记/Notes] 这段原话已不在本次会议里 / that part of the "
                                  "transcript is gone"));
    }
}

} // namespace corvela
