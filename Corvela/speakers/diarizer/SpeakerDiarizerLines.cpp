// Line speakers of the live diarizer: which slots spoke in a finished caption line, the
// per-slot statistics, and the provisional, confirmed and ready announcements.
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <algorithm>
#include <format>
#include <map>

namespace corvela {

namespace {

constexpr std::int64_t kShortestLine = 4800;
constexpr auto kPoll = std::chrono::milliseconds(200);

struct Run {
    int label;
    int start;
    int length;
};

std::vector<Run> runsOf(const std::vector<int>& labels) {
    std::vector<Run> runs;
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        if (runs.empty() || labels[static_cast<std::size_t>(i)] != runs.back().label) {
            runs.push_back({labels[static_cast<std::size_t>(i)], i, 1});
        } else {
            runs.back().length += 1;
        }
    }
    return runs;
}

struct Votes {
    std::vector<int> labels;  // per frame, -1 for none
    std::vector<double> sums; // per slot, over the line
};

// The dominant slot of each frame above the threshold; the lower slot wins a tie.
Votes dominantSlots(const std::vector<float>& values, std::size_t slots, float threshold) {
    const std::size_t n = values.size() / slots;
    Votes votes{std::vector<int>(n, -1), std::vector<double>(slots, 0.0)};
    for (std::size_t f = 0; f < n; ++f) {
        const float* frame = values.data() + f * slots;
        float best = threshold;
        for (std::size_t s = 0; s < slots; ++s) {
            votes.sums[s] += frame[s];
            if (frame[s] > best) {
                best = frame[s];
                votes.labels[f] = static_cast<int>(s);
            }
        }
    }
    return votes;
}

// A slot with under `minSlotSeconds` of speech in all, counting this line's frames, is not
// trusted for a minority of a line.
void dropUntrustedSlots(std::vector<int>& labels, const std::vector<double>& slotSeconds,
                        double frameSeconds, double minSlotSeconds) {
    const auto n = static_cast<double>(labels.size());
    std::vector<int> count(slotSeconds.size(), 0);
    for (int label : labels) {
        if (label >= 0) {
            count[static_cast<std::size_t>(label)] += 1;
        }
    }
    for (int& label : labels) {
        if (label < 0) {
            continue;
        }
        const auto s = static_cast<std::size_t>(label);
        const double projected = slotSeconds[s] + frameSeconds * count[s];
        if (projected < minSlotSeconds && count[s] < 0.5 * n) {
            label = -1;
        }
    }
}

// Gaps take the label before them; a leading gap the first label after it. Some frame has a
// label.
void fillGaps(std::vector<int>& labels) {
    if (labels.front() < 0) {
        labels.front() = *std::find_if(labels.begin(), labels.end(), [](int l) { return l >= 0; });
    }
    for (std::size_t f = 1; f < labels.size(); ++f) {
        if (labels[f] < 0) {
            labels[f] = labels[f - 1];
        }
    }
}

// Stretches shorter than `minRun` frames go to a neighbour, one per round for at most ten
// rounds: the first stretch to the next one, any other to the one before it unless the one
// after it is longer.
void absorbShortRuns(std::vector<int>& labels, int minRun) {
    for (int round = 0; round < 10; ++round) {
        const auto runs = runsOf(labels);
        if (runs.size() < 2) {
            return;
        }
        const auto shortRun = std::find_if(runs.begin(), runs.end(),
                                           [&](const Run& run) { return run.length < minRun; });
        if (shortRun == runs.end()) {
            return;
        }
        int label = 0;
        if (shortRun == runs.begin()) {
            label = std::next(shortRun)->label;
        } else {
            label = std::prev(shortRun)->label;
            if (std::next(shortRun) != runs.end() &&
                std::next(shortRun)->length > std::prev(shortRun)->length) {
                label = std::next(shortRun)->label;
            }
        }
        std::fill_n(labels.begin() + shortRun->start, shortRun->length, label);
    }
}

} // namespace

// The finalized frames that cover a line, copied under the lock.
struct SpeakerDiarizer::LineFrames {
    std::int64_t origin = 0;         // the model stream's first sample
    std::int64_t first = 0;          // the first copied frame
    std::int64_t need = 0;           // the frames that reach the line's end
    std::int64_t finalized = 0;      // the frames finalized when the wait ended
    std::vector<float> values;       // frame-major, slotCount_ values each
    std::vector<double> slotSeconds; // each slot's speech seconds before the line

    int count(int slots) const { return static_cast<int>(values.size()) / slots; }
};

std::vector<SpeakerDiarizer::Segment> SpeakerDiarizer::lineSpeakers(std::int64_t a,
                                                                    std::int64_t b) {
    const Time t0 = now();
    auto finish = [&](std::vector<Segment> result) {
        std::lock_guard lock(lock_);
        stats_.lines += 1;
        stats_.ms += seconds(t0, now()) * 1000;
        return result;
    };
    if (b - a < kShortestLine) {
        return finish({});
    }
    const double lineSeconds = static_cast<double>(b - a) / kSampleRate;
    const auto frames = lineFrames(a, b, lineSeconds);
    if (!frames) {
        return finish({});
    }
    const auto labels = lineLabels(*frames, lineSeconds);
    if (labels.empty()) {
        return finish({});
    }

    const std::int64_t spf = samplesPerFrame_;
    const int n = frames->count(slotCount_);
    std::vector<Segment> segments;
    for (const Run& run : runsOf(labels)) {
        const std::int64_t from = frames->first + run.start;
        segments.push_back(
            {run.start == 0 ? a : frames->origin + from * spf,
             run.start + run.length == n ? b : frames->origin + (from + run.length) * spf,
             run.label + 1});
    }
    const Announced announced = announce(segments);
    logShares(labels, announced.confirmed, *frames, lineSeconds);
    for (Segment& segment : segments) {
        segment.speaker += announced.slotBase;
    }
    return finish(std::move(segments));
}

std::optional<SpeakerDiarizer::LineFrames>
SpeakerDiarizer::lineFrames(std::int64_t a, std::int64_t b, double lineSeconds) {
    LineFrames frames;
    int generation = 0;
    bool patient = false;
    {
        std::lock_guard lock(lock_);
        // A stopped model, or a line that ended before the current model stream began.
        if (overloaded_ || origin_ >= b) {
            return std::nullopt;
        }
        frames.origin = origin_;
        generation = generation_;
        patient = patient_;
    }
    const std::int64_t spf = samplesPerFrame_;
    const std::int64_t first = std::max<std::int64_t>(0, (a - frames.origin) / spf);
    const std::int64_t end = (b - frames.origin + spf - 1) / spf;
    frames.need = std::max(end, first + 1);
    frames.finalized = waitForFrames(frames.need, patient);

    const std::int64_t avail = std::min(frames.finalized, frames.need);
    if (first >= avail) {
        log(std::format("[speaker] {:.1f}s line: model has not reached it yet ({:.1f}s behind)",
                        lineSeconds,
                        frameSeconds_ * static_cast<double>(frames.need - frames.finalized)));
        return std::nullopt;
    }
    {
        std::lock_guard lock(lock_);
        // Nothing of a stream that began during the wait, nor frames trimmed meanwhile.
        if (generation_ == generation) {
            frames.first = std::max(first, frames_.timelineBase());
            if (frames_.finalizedFrames() >= avail && frames.first < avail) {
                frames.values = frames_.copy(frames.first, avail);
            }
        }
        frames.slotSeconds = slotSeconds_;
    }
    if (frames.values.empty()) {
        return std::nullopt;
    }
    return frames;
}

std::int64_t SpeakerDiarizer::waitForFrames(std::int64_t need, bool patient) const {
    int polls = 6;
    if (patient) {
        polls = 300;
    } else if (trailSeconds_ > 1.5) {
        polls = static_cast<int>((trailSeconds_ + 1.6) / 0.2);
    }
    for (int poll = 1;; ++poll) {
        std::int64_t finalized = 0;
        bool stopped = false;
        {
            std::lock_guard lock(lock_);
            finalized = frames_.finalizedFrames();
            stopped = overloaded_;
        }
        if (finalized >= need || poll >= polls || stopped) {
            return finalized;
        }
        (void)clock_->sleep(kPoll).get();
    }
}

std::vector<int> SpeakerDiarizer::lineLabels(const LineFrames& frames, double lineSeconds) const {
    const int n = frames.count(slotCount_);
    auto [labels, sums] =
        dominantSlots(frames.values, static_cast<std::size_t>(slotCount_), onsetThreshold_);
    dropUntrustedSlots(labels, frames.slotSeconds, frameSeconds_, minSlotSeconds_);
    if (std::all_of(labels.begin(), labels.end(), [](int label) { return label < 0; })) {
        const auto best = std::max_element(sums.begin(), sums.end()) - sums.begin();
        if (sums[static_cast<std::size_t>(best)] <= 0.1 * n) {
            log(std::format("[speaker] {:.1f}s line: no speaker activity", lineSeconds));
            return {};
        }
        std::fill(labels.begin(), labels.end(), static_cast<int>(best));
    }
    fillGaps(labels);
    absorbShortRuns(labels, std::max(1, static_cast<int>(minSeconds_ / frameSeconds_)));
    return labels;
}

SpeakerDiarizer::Announced SpeakerDiarizer::announce(const std::vector<Segment>& segments) {
    std::vector<std::function<void()>> callbacks;
    Announced announced;
    {
        std::lock_guard lock(lock_);
        for (const Segment& segment : segments) {
            activeSlots_.insert(segment.speaker);
            slotSeconds_[static_cast<std::size_t>(segment.speaker - 1)] +=
                static_cast<double>(segment.end - segment.start) / kSampleRate;
        }
        std::vector<int> distinct;
        for (const Segment& segment : segments) {
            if (std::find(distinct.begin(), distinct.end(), segment.speaker) == distinct.end()) {
                distinct.push_back(segment.speaker);
            }
        }
        std::sort(distinct.begin(), distinct.end());
        auto secondsOf = [&](int k) { return slotSeconds_[static_cast<std::size_t>(k - 1)]; };
        // The slots with the most speech first, so that a provisional slot is likened to the
        // slot confirmed in the same line.
        auto byTime = distinct;
        std::stable_sort(byTime.begin(), byTime.end(),
                         [&](int x, int y) { return secondsOf(x) > secondsOf(y); });
        for (int k : byTime) {
            if (confirmedSlots_.contains(k)) {
                continue;
            }
            if (secondsOf(k) >= confirmSeconds_) {
                confirmedSlots_.insert(k);
                if (announcedSlots_.contains(k) && onConfirmed_) {
                    callbacks.push_back(
                        [callback = onConfirmed_, speaker = k + slotBase_] { callback(speaker); });
                }
                announcedSlots_.insert(k);
            } else if (!announcedSlots_.contains(k)) {
                announcedSlots_.insert(k);
                // A new slot is taken for the confirmed slot with the most speech, or itself.
                int like = k;
                if (!confirmedSlots_.empty()) {
                    like = *confirmedSlots_.begin();
                    for (int member : confirmedSlots_) {
                        if (secondsOf(member) > secondsOf(like)) {
                            like = member;
                        }
                    }
                }
                if (onProvisional_) {
                    callbacks.push_back(
                        [callback = onProvisional_, speaker = k + slotBase_,
                         assumed = like + slotBase_] { callback(speaker, assumed); });
                }
            }
        }
        for (int k : distinct) {
            if (!readySlots_.contains(k) && secondsOf(k) >= enrollSeconds_) {
                readySlots_.insert(k);
                if (onSlotReady_) {
                    callbacks.push_back(
                        [callback = onSlotReady_, speaker = k + slotBase_] { callback(speaker); });
                }
            }
        }
        announced.confirmed = confirmedSlots_.size();
        announced.slotBase = slotBase_;
    }
    for (const auto& callback : callbacks) {
        callback();
    }
    return announced;
}

void SpeakerDiarizer::logShares(const std::vector<int>& labels, std::size_t confirmed,
                                const LineFrames& frames, double lineSeconds) const {
    std::map<int, int> shares;
    for (int label : labels) {
        shares[label] += 1;
    }
    std::string line = std::format("[speaker] {:.1f}s → ", lineSeconds);
    bool firstShare = true;
    for (const auto& [label, count] : shares) {
        line += std::format("{}S{} {:.0f}%", firstShare ? "" : " ", label + 1,
                            100.0 * count / static_cast<double>(labels.size()));
        firstShare = false;
    }
    line += std::format(" of {}", confirmed);
    if (frames.finalized < frames.need) {
        line += std::format(" (last {:.1f}s not yet finalized)",
                            frameSeconds_ * static_cast<double>(frames.need - frames.finalized));
    }
    log(line);
}

} // namespace corvela
