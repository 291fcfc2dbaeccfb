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

} // namespace

std::vector<SpeakerDiarizer::Segment> SpeakerDiarizer::lineSpeakers(std::int64_t a,
                                                                    std::int64_t b) {
    const Time t0 = now();
    auto finish = [&](std::vector<Segment> result) {
        std::lock_guard lock(lock_);
        stats_.lines += 1;
        stats_.ms += seconds(t0, now()) * 1000;
        return result;
    };
    const double lineSeconds = static_cast<double>(b - a) / kSampleRate;
    if (b - a < kShortestLine) {
        return finish({});
    }
    std::int64_t origin = 0;
    int generation = 0;
    bool patient = false;
    bool answerless = false;
    {
        std::lock_guard lock(lock_);
        // A stopped model, or a line that ended before the current model stream began.
        answerless = overloaded_ || origin_ >= b;
        origin = origin_;
        generation = generation_;
        patient = patient_;
    }
    if (answerless) {
        return finish({});
    }
    const std::int64_t spf = samplesPerFrame_;
    const std::int64_t first = std::max<std::int64_t>(0, (a - origin) / spf);
    const std::int64_t end = (b - origin + spf - 1) / spf;
    const std::int64_t need = std::max(end, first + 1);

    int polls = 6;
    if (patient) {
        polls = 300;
    } else if (trailSeconds_ > 1.5) {
        polls = static_cast<int>((trailSeconds_ + 1.6) / 0.2);
    }
    std::int64_t finalized = 0;
    for (int poll = 1;; ++poll) {
        bool stopped = false;
        {
            std::lock_guard lock(lock_);
            finalized = frames_.finalizedFrames();
            stopped = overloaded_;
        }
        if (finalized >= need || poll >= polls || stopped) {
            break;
        }
        (void)clock_->sleep(kPoll).get();
    }

    const std::int64_t avail = std::min(finalized, need);
    if (first >= avail) {
        log(std::format("[speaker] {:.1f}s line: model has not reached it yet ({:.1f}s behind)",
                        lineSeconds, frameSeconds_ * static_cast<double>(need - finalized)));
        return finish({});
    }
    std::vector<float> values;
    std::int64_t lo = 0;
    std::vector<double> slotSeconds;
    {
        std::lock_guard lock(lock_);
        if (generation_ == generation) {
            lo = std::max(first, frames_.timelineBase());
            if (frames_.finalizedFrames() >= avail && lo < avail) {
                values = frames_.copy(lo, avail);
            }
        }
        slotSeconds = slotSeconds_;
    }
    if (values.empty()) {
        return finish({});
    }
    const auto n = static_cast<int>(avail - lo);
    const auto slots = static_cast<std::size_t>(slotCount_);

    // The dominant slot of each frame above the threshold; the lower slot wins a tie.
    std::vector<int> labels(static_cast<std::size_t>(n), -1);
    std::vector<double> sum(slots, 0.0);
    for (int f = 0; f < n; ++f) {
        const float* frame = values.data() + static_cast<std::size_t>(f) * slots;
        float best = onsetThreshold_;
        for (std::size_t s = 0; s < slots; ++s) {
            sum[s] += frame[s];
            if (frame[s] > best) {
                best = frame[s];
                labels[static_cast<std::size_t>(f)] = static_cast<int>(s);
            }
        }
    }

    // A slot with under minSlotSeconds of speech in all is not trusted for a minority of a
    // line.
    std::vector<int> count(slots, 0);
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
        const double projected = slotSeconds[s] + frameSeconds_ * count[s];
        if (projected < minSlotSeconds_ && count[s] < 0.5 * n) {
            label = -1;
        }
    }

    if (std::all_of(labels.begin(), labels.end(), [](int label) { return label < 0; })) {
        const auto best = std::max_element(sum.begin(), sum.end()) - sum.begin();
        if (sum[static_cast<std::size_t>(best)] > 0.1 * n) {
            std::fill(labels.begin(), labels.end(), static_cast<int>(best));
        } else {
            log(std::format("[speaker] {:.1f}s line: no speaker activity", lineSeconds));
            return finish({});
        }
    }

    // Gaps take the label before them; a leading gap the first label after it.
    if (labels.front() < 0) {
        labels.front() = *std::find_if(labels.begin(), labels.end(), [](int l) { return l >= 0; });
    }
    for (std::size_t f = 1; f < labels.size(); ++f) {
        if (labels[f] < 0) {
            labels[f] = labels[f - 1];
        }
    }

    // Stretches shorter than minSeconds go to a neighbour.
    const int minRun = std::max(1, static_cast<int>(minSeconds_ / frameSeconds_));
    for (int round = 0; round < 10; ++round) {
        const auto runs = runsOf(labels);
        if (runs.size() < 2) {
            break;
        }
        const auto shortRun = std::find_if(runs.begin(), runs.end(),
                                           [&](const Run& run) { return run.length < minRun; });
        if (shortRun == runs.end()) {
            break;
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

    const auto finalRuns = runsOf(labels);
    std::vector<Segment> segments;
    for (const Run& run : finalRuns) {
        segments.push_back(
            {run.start == 0 ? a : origin + (lo + run.start) * spf,
             run.start + run.length == n ? b : origin + (lo + run.start + run.length) * spf,
             run.label + 1});
    }

    std::vector<std::function<void()>> callbacks;
    std::size_t confirmed = 0;
    int slotBase = 0;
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
        confirmed = confirmedSlots_.size();
        slotBase = slotBase_;
    }
    for (const auto& callback : callbacks) {
        callback();
    }

    std::map<int, int> shares;
    for (int label : labels) {
        shares[label] += 1;
    }
    std::string line = std::format("[speaker] {:.1f}s → ", lineSeconds);
    bool firstShare = true;
    for (const auto& [label, frames] : shares) {
        line += std::format("{}S{} {:.0f}%", firstShare ? "" : " ", label + 1, 100.0 * frames / n);
        firstShare = false;
    }
    line += std::format(" of {}", confirmed);
    if (finalized < need) {
        line += std::format(" (last {:.1f}s not yet finalized)",
                            frameSeconds_ * static_cast<double>(need - finalized));
    }
    log(line);

    for (Segment& segment : segments) {
        segment.speaker += slotBase;
    }
    return finish(std::move(segments));
}

} // namespace corvela
