/*
 * Turns the recognizer's final lines into transcript lines with speakers, cutting a line where the
 * speaker changes when there is enough to cut it by. The take functions put the line's span into
 * diarizer positions and then choose a road: a step queued in the commit chain, or a commit right
 * away with the speaker asked for afterwards. The queued steps and the later speaker questions are
 * static coroutines that reach the controller only through an Asked, filled when the question is
 * put. They check it after every wait before they touch the controller, so a reset or the
 * controller's end in between makes them stop. Spoken order rests on the chain: a line bypasses it
 * only when nothing in it is running.
 */
#include "session/speakers/LineSpeakerSteps.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "recognition/Transcriber.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/live/AudioControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/RecognizerControl.h"
#include "session/speakers/SpeakerControl.h"

#include <algorithm>
#include <map>

namespace corvela {
namespace {

// The factor is recognition time over speech time, so above 1.0 the recognizer falls ever further
// behind. A factor of 1.3 gives the warning; 0.8 gives none, yet is already too slow for
// recognizing parts again, which stops above kRetranscribeFactor.
constexpr double kSlowFactor = 1.0;

// The diarizer's speakers of a line, asked on the blocking pool: the diarizer may wait for
// its model to reach the line's end.
pelnor::Future<std::vector<SpeakerDiarizer::Segment>>
speakersOf(const std::shared_ptr<SpeakerDiarizer>& diarizer, SampleRange range) {
    // The lambda holds its own shared_ptr, so the diarizer outlives the call on the pool even when
    // the session lets go of it meanwhile.
    return pelnor::spawn_blocking(
        [diarizer, range] { return diarizer->lineSpeakers(range.start, range.end); });
}

} // namespace

LineSpeakerSteps::LineSpeakerSteps(Services& services, CaptionControl& captions,
                                   RecognizerControl& recognizer, AudioControl& audio,
                                   SpeakerControl& speakers, QObject* parent)
    : QObject(parent), services_(services), captions_(captions), recognizer_(recognizer),
      audio_(audio), speakers_(speakers) {}

// Cancelling makes a speakerLater that resumes after this point leave before it uses the
// controller.
LineSpeakerSteps::~LineSpeakerSteps() {
    for (const MainTask& task : laterTasks_) {
        task.cancel();
    }
}

LineSpeakerSteps::Diarizer LineSpeakerSteps::diarizer() const {
    return audio_.diarizer();
}

// Finished tasks stay in laterTasks_ until the next assignSpeakerLater sweeps them out, so they
// are filtered here.
std::vector<MainTask> LineSpeakerSteps::laterWork() const {
    std::vector<MainTask> running;
    std::ranges::copy_if(laterTasks_, std::back_inserter(running),
                         [](const MainTask& task) { return task.running(); });
    return running;
}

// Must be called when the line arrives, not when its step runs: the generation noted here is what
// a later reset is measured against.
LineSpeakerSteps::Asked LineSpeakerSteps::ask(Diarizer diarizer) {
    return {this, std::move(diarizer), speakers_.sessionGeneration()};
}

// The QPointer is tested first because it turns null once the controller is destroyed; only then
// may the generation be read through it.
bool LineSpeakerSteps::current(const Asked& asked) {
    return asked.self && asked.self->speakers_.sessionGeneration() == asked.generation;
}

bool LineSpeakerSteps::stillCurrent(const Asked& asked, const QString& text) {
    if (current(asked)) {
        return true;
    }
    // With the controller gone there are no services to log to, so the line is dropped silently.
    if (asked.self) {
        asked.self->services_.logInfo(
            QStringLiteral("[speaker] a line of the previous session came back after the reset "
                           "and is dropped: ") +
            text);
    }
    return false;
}

// --- Which way a final goes ---

bool LineSpeakerSteps::takeFinal(const QString& text, const Spoken& span) {
    Diarizer diarizer = this->diarizer();
    if (!diarizer) {
        return false;
    }
    // The wall-clock times are turned into sample positions now, before the diarizer is moved into
    // the next call.
    const SampleRange range{diarizer->samplePosition(span.from), diarizer->samplePosition(span.to)};
    commitUnsplit(std::move(diarizer), text, range, span);
    return true;
}

bool LineSpeakerSteps::takeFinalTimed(const QString& text, const std::vector<TimedRun>& runs) {
    Diarizer diarizer = this->diarizer();
    // Besides needing a diarizer, the line needs at least one run, since front() and back() below
    // are undefined on an empty vector. False hands the line back to the caller uncommitted.
    if (!diarizer || runs.empty()) {
        return false;
    }
    const auto first = sampleOffset(runs.front().start);
    const auto last = sampleOffset(runs.back().end);
    if (!first || !last) {
        return false;
    }
    // Adding `diff` swaps one origin for the other. With a transcriber origin of 16000 and a clock
    // origin of 48000, diff is 32000; an offset of 8000 is diarizer position 24000 and clock
    // position 56000, which is 48000 + 8000.
    const std::int64_t origin = recognizer_.transcriberOrigin();
    const std::int64_t diff = recognizer_.clockOrigin() - origin;
    const SampleRange range{origin + *first, origin + *last};
    // Everything is captured by value and passed by value into the coroutine, whose frame then
    // owns its copies: the step may run long after this call has returned and its references are
    // dead.
    captions_.enqueueCommit([asked = ask(diarizer), range, text, diff, runs, origin] {
        return splitByTimedRuns(asked, range, text, diff, runs, origin);
    });
    return true;
}

bool LineSpeakerSteps::takeFinalRange(const QString& text, std::int64_t start, std::int64_t end) {
    Diarizer diarizer = this->diarizer();
    if (!diarizer) {
        return false;
    }
    const std::int64_t origin = recognizer_.transcriberOrigin();
    const std::int64_t diff = recognizer_.clockOrigin() - origin;
    const SampleRange range{origin + start, origin + end};
    // The span is looked up in sample-clock positions, hence the added diff. It is needed only on
    // the roads that do not cut the line; cut lines get their times from range and diff.
    const std::optional<Spoken> span = captions_.spokenSpan(range.start + diff, range.end + diff);
    std::shared_ptr<Transcriber> transcriber = recognizer_.box().current();
    if (!transcriber) {
        // The last words of a recognizer that is stopping (at a pause or the meeting's end):
        // nothing recognizes its parts again, so the line goes whole.
        commitUnsplit(std::move(diarizer), text, range, span);
        return true;
    }
    // A recognizer that has no measured factor yet counts as 0, so it neither gives the warning
    // nor is kept from recognizing parts again.
    const double factor = transcriber->realTimeFactor().value_or(0);

    // Given once in the life of the controller: the captions lag for the rest of it anyway.
    if (factor > kSlowFactor && !warnedSlowDevice_) {
        warnedSlowDevice_ = true;
        const QString times = QString::number(factor, 'f', 1);
        services_.logWarning(QStringLiteral("[asr] recognition at ") + times +
                             QStringLiteral("x real time on this device"));
        captions_.statusLine(
            L10n::pair(QStringLiteral("这台设备上识别比说话慢（%@ 倍），字幕会有延迟"),
                       QStringLiteral("Recognition runs at %@× real time on this device; "
                                      "captions will lag"),
                       {times}));
    }

    // Hearing a line a second time at factor 0.5 costs about half its spoken length on top of the
    // first pass, so a slower recognizer could not keep up. The diarizer must also be close
    // behind, because the chain holds back the following lines until this one has its answer.
    if (factor <= kRetranscribeFactor && !diarizer->overloaded() &&
        diarizer->trailSeconds() <= kChainTrailSeconds) {
        captions_.enqueueCommit([asked = ask(diarizer), range, text, diff, transcriber] {
            return splitByRetranscription(asked, range, text, diff, transcriber);
        });
        return true;
    }
    commitInTurn(std::move(diarizer), text, range, span);
    return true;
}

void LineSpeakerSteps::lineDecision(int line, int speaker, SampleRange range) {
    speakers_.commitLineSpeaker(line, speaker, range);
}

// --- The steps ---

void LineSpeakerSteps::commitUnsplit(Diarizer diarizer, const QString& text, SampleRange range,
                                     std::optional<Spoken> span) {
    // A diarizer trailing by 1.5 s or less is worth waiting for in the chain, and the line then
    // appears with its speaker at once. Beyond that, waiting would delay this line and those
    // queued behind it.
    if (diarizer->trailSeconds() <= kChainTrailSeconds) {
        captions_.enqueueCommit([asked = ask(diarizer), range, text, span] {
            return commitWithSpeaker(asked, range, text, span);
        });
        return;
    }
    commitInTurn(std::move(diarizer), text, range, span);
}

void LineSpeakerSteps::commitInTurn(Diarizer diarizer, const QString& text, SampleRange range,
                                    std::optional<Spoken> span) {
    // Lines still waiting for their speakers come first: the transcript keeps the spoken order.
    if (captions_.commitChain().running()) {
        captions_.enqueueCommit([asked = ask(diarizer), range, text, span] {
            return commitWhenReached(asked, range, text, span);
        });
        return;
    }
    commitNow(std::move(diarizer), text, range, span);
}

void LineSpeakerSteps::commitNow(Diarizer diarizer, const QString& text, SampleRange range,
                                 std::optional<Spoken> span) {
    // The speaker and range are left out because neither is settled yet. Only a positive result is
    // a line number that a speaker can later be assigned to; otherwise no question is put to the
    // diarizer.
    if (const int line = captions_.commitLine(text, std::nullopt, std::nullopt, 0, true, span);
        line > 0) {
        assignSpeakerLater(std::move(diarizer), line, range);
    }
}

void LineSpeakerSteps::commitWhole(const QString& text, std::optional<int> speaker,
                                   SampleRange range, std::int64_t diff) {
    captions_.commitLine(text, speaker, range, diff, false, std::nullopt);
}

// The parts must come in spoken order, as they are committed one after another as lines of their
// own.
void LineSpeakerSteps::commitParts(const std::vector<Part>& parts, std::int64_t diff) {
    for (const Part& part : parts) {
        captions_.commitLine(part.text, part.speaker, part.range, diff, false, std::nullopt);
    }
}

QCoro::Task<> LineSpeakerSteps::commitWhenReached(Asked asked, SampleRange range, QString text,
                                                  std::optional<Spoken> span) {
    // Nothing is awaited here: the waiting was done by the step's place in the chain. The session
    // may have been reset in that time, so the check is still needed.
    if (stillCurrent(asked, text)) {
        asked.self->commitNow(asked.diarizer, text, range, span);
    }
    co_return;
}

QCoro::Task<> LineSpeakerSteps::commitWithSpeaker(Asked asked, SampleRange range, QString text,
                                                  std::optional<Spoken> span) {
    // When the question fails, `answer` is empty and the line is still committed, only without a
    // speaker.
    const auto answer = co_await awaitCore(speakersOf(asked.diarizer, range));
    if (!stillCurrent(asked, text)) {
        co_return;
    }
    // The span gives the line its times; the range serves only its speaker decision.
    asked.self->captions_.commitLine(text, answer ? dominantSpeaker(*answer) : std::nullopt, range,
                                     0, true, span);
}

QCoro::Task<> LineSpeakerSteps::splitByRetranscription(Asked asked, SampleRange range, QString text,
                                                       std::int64_t diff,
                                                       std::shared_ptr<Transcriber> transcriber) {
    struct Heard {
        std::vector<Segment> segments;
        // Each segment's audio; empty where it is too short to recognize again.
        std::vector<std::vector<float>> audio;
    };
    const Diarizer diarizer = asked.diarizer;
    auto answer = co_await awaitCore(pelnor::spawn_blocking([diarizer, range] {
        Heard heard;
        heard.segments = diarizer->lineSpeakers(range.start, range.end);
        // A line with fewer than two segments has nothing to cut, so no audio is copied for it and
        // `audio` stays empty. From two segments on, `audio` has exactly one entry per segment,
        // which the loop over both below relies on.
        if (heard.segments.size() >= 2) {
            for (const Segment& segment : heard.segments) {
                auto samples = diarizer->ringSamples(segment.start, segment.end);
                // The samples actually returned are counted, not the segment's length, so a
                // segment whose audio is no longer fully held is judged by what is left of it. An
                // emptied entry keeps the indices aligned.
                if (static_cast<std::int64_t>(samples.size()) < kRetranscribeSamples) {
                    samples.clear();
                }
                heard.audio.push_back(std::move(samples));
            }
        }
        return heard;
    }));
    if (!stillCurrent(asked, text)) {
        co_return;
    }
    Heard heard = answer ? std::move(*answer) : Heard{};
    const auto& segments = heard.segments;
    const std::optional<int> firstSpeaker =
        segments.empty() ? std::nullopt : std::optional(segments.front().speaker);
    // Also the road of a failed question: no segments, so the whole text goes without a speaker.
    // Returning here keeps the loop below from indexing an empty `audio`.
    if (segments.size() < 2) {
        asked.self->commitWhole(text, firstSpeaker, range, diff);
        co_return;
    }

    std::vector<Part> parts;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (heard.audio[i].empty()) {
            continue;
        }
        // The parts are recognized one at a time, and the session can be reset during any of these
        // waits, so the check is repeated after each. Nothing is committed until all are done, so
        // a reset midway leaves no half line behind.
        const auto again = co_await transcriber->transcribe(std::move(heard.audio[i]));
        if (!stillCurrent(asked, text)) {
            co_return;
        }
        if (again && !again->isEmpty()) {
            parts.push_back({*again, segments[i].speaker, {segments[i].start, segments[i].end}});
        }
    }
    // New texts replace the original only when at least two parts came out. If S1 and S2 were
    // found but S2 was too short to recognize again, one part remains, and the original text goes
    // whole under S1.
    if (parts.size() >= 2) {
        asked.self->services_.logInfo(QStringLiteral("[speaker] re-transcribed ") +
                                      QString::number(parts.size()) + QStringLiteral(" parts: ") +
                                      partLabels(parts));
        asked.self->commitParts(parts, diff);
        co_return;
    }
    asked.self->commitWhole(text, parts.empty() ? firstSpeaker : std::optional(parts[0].speaker),
                            range, diff);
}

QCoro::Task<> LineSpeakerSteps::splitByTimedRuns(Asked asked, SampleRange range, QString text,
                                                 std::int64_t diff, std::vector<TimedRun> runs,
                                                 std::int64_t transcriberOrigin) {
    const auto answer = co_await awaitCore(speakersOf(asked.diarizer, range));
    if (!stillCurrent(asked, text)) {
        co_return;
    }
    // A failed question is treated like an answer without segments: the line goes whole, with no
    // speaker.
    const std::vector<Segment> segments = answer ? *answer : std::vector<Segment>{};
    if (segments.size() < 2) {
        asked.self->commitWhole(
            text, segments.empty() ? std::nullopt : std::optional(segments.front().speaker), range,
            diff);
        co_return;
    }
    const std::vector<Part> parts = splitRuns(segments, runs, transcriberOrigin);
    if (parts.size() >= 2) {
        asked.self->services_.logInfo(QStringLiteral("[speaker] split line into ") +
                                      QString::number(parts.size()) + QStringLiteral(": ") +
                                      partLabels(parts));
        asked.self->commitParts(parts, diff);
        co_return;
    }
    // The runs may all fall to one speaker although the diarizer heard two, as when the second
    // only speaks between words. That part's speaker then takes the whole line, with the first
    // segment's as fallback when only blanks were left.
    asked.self->commitWhole(text, parts.empty() ? segments.front().speaker : parts[0].speaker,
                            range, diff);
}

void LineSpeakerSteps::assignSpeakerLater(Diarizer diarizer, int line, SampleRange range) {
    // Sweeping out finished tasks here keeps the list from growing through a long session.
    std::erase_if(laterTasks_, [](const MainTask& task) { return !task.running(); });
    laterTasks_.push_back(MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return speakerLater(ask(diarizer), line, range, std::move(cancel));
    }));
}

QCoro::Task<> LineSpeakerSteps::speakerLater(Asked asked, int line, SampleRange range,
                                             std::shared_ptr<CancellationToken> cancel) {
    const auto answer = co_await awaitCore(speakersOf(asked.diarizer, range));
    // Nothing is logged on leaving, unlike in stillCurrent: the line's text is already in the
    // transcript and only its speaker is missing.
    if (cancel->isCancelled() || !current(asked)) {
        co_return;
    }
    if (const auto speaker = answer ? dominantSpeaker(*answer) : std::nullopt) {
        asked.self->speakers_.assignLineSpeaker(line, *speaker, range);
    }
}

// --- Helpers ---

std::optional<int> LineSpeakerSteps::dominantSpeaker(const std::vector<Segment>& segments) {
    // Sums the samples per speaker over separate turns. S1 at 0–8000, S2 at 8000–20000 and S1 at
    // 20000–26000 give 14000 against 12000, so S1 wins although S2 has the longest turn. On a tie
    // the lowest speaker number wins, as the map is ordered and max_element keeps the first
    // maximum.
    std::map<int, std::int64_t> spoken;
    for (const Segment& segment : segments) {
        spoken[segment.speaker] += segment.end - segment.start;
    }
    if (spoken.empty()) {
        return std::nullopt;
    }
    return std::ranges::max_element(spoken, {}, [](const auto& entry) { return entry.second; })
        ->first;
}

std::vector<LineSpeakerSteps::Part>
LineSpeakerSteps::splitRuns(const std::vector<Segment>& segments, const std::vector<TimedRun>& runs,
                            std::int64_t transcriberOrigin) {
    std::vector<Part> parts;
    if (segments.empty()) {
        return parts;
    }
    for (const TimedRun& run : runs) {
        const auto start = sampleOffset(run.start);
        const auto end = sampleOffset(run.end);
        // A run without usable times stays with the words before it.
        if (!start || !end) {
            // With no words before it, the run opens a part at the first segment's start, of zero
            // length since its end is unknown. A following timed run of the same speaker stretches
            // the end.
            if (parts.empty()) {
                const std::int64_t at = segments.front().start;
                parts.push_back({run.text, segments.front().speaker, {at, at}});
            } else {
                parts.back().text += run.text;
            }
            continue;
        }
        const SampleRange at{transcriberOrigin + *start, transcriberOrigin + *end};
        // Judging by the middle settles a run that straddles a change. With S1 at 0–16000 and S2
        // from 16000, a run at 14000–20000 has its middle at 17000 and goes to S2. Segments are
        // half-open, so a middle of exactly 16000 is S2's too.
        const std::int64_t middle = (at.start + at.end) / 2;
        const auto holder = std::ranges::find_if(segments, [&](const Segment& segment) {
            return segment.start <= middle && middle < segment.end;
        });
        const int speaker = holder != segments.end() ? holder->speaker : segments.back().speaker;
        if (!parts.empty() && parts.back().speaker == speaker) {
            parts.back().text += run.text;
            parts.back().range.end = at.end;
        } else {
            parts.push_back({run.text, speaker, at});
        }
    }
    // Trimming waits until the runs are joined: blanks at a run's edges are what separates the
    // words inside a part, and trimming each run would glue them together.
    for (Part& part : parts) {
        part.text = part.text.trimmed();
    }
    // This can leave no parts at all, so callers must not count on a first one.
    std::erase_if(parts, [](const Part& part) { return part.text.isEmpty(); });
    return parts;
}

QString LineSpeakerSteps::partLabels(const std::vector<Part>& parts) {
    QStringList labels;
    for (const Part& part : parts) {
        labels.append(u'S' + QString::number(part.speaker));
    }
    return labels.join(u'/');
}

} // namespace corvela
