/*
 * Turns a recording into one speaker slot per model frame and carries the slots over to transcript
 * lines and their names. compute() streams the chunks through the first model that loads and
 * appends the frameLabels() of each result. On the finished labels, lineSpeakers() removes minor
 * speakers, places each line in the recording with lineWindows() and picks the dominant slot
 * there. speakerNames() takes such line labels together with the current names. These later steps
 * work on plain values and need neither the model nor the recording.
 */
#include "speakers/relabel/SpeakerLabels.h"

#include "speakers/diarizer/SpeakerDiarizer.h"
#include "speakers/names/NameNormalization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <system_error>
#include <tuple>

namespace corvela {

namespace {

constexpr double sampleRate = 16000;
constexpr std::size_t trailingSilence = 32000;
constexpr auto progressGap = std::chrono::milliseconds(250);
constexpr double minorSeconds = 10;
constexpr double lineSpeech = 0.3;
constexpr double narrowest = 0.6;
constexpr double widening = 0.3;
constexpr double sameDelivery = 0.05;

QString nfc(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

// Compares by Unicode scalar. QString's own order goes by UTF-16 units and would put characters
// beyond U+FFFF before those from U+E000 to U+FFFF.
bool scalarsBefore(const QString& a, const QString& b) {
    return a.toUcs4() < b.toUcs4();
}

} // namespace

std::vector<SpeakerLabels::Model>
SpeakerLabels::timelineModels(const std::vector<pelnor::speech::SpeakerDiarizerModel>& models,
                              bool belowHardwareLine) {
    const auto placement = SpeakerDiarizer::loadPlacement(belowHardwareLine);
    std::vector<Model> result;
    for (const auto& model : models) {
        // The placement is worked out once and copied into each loader; no backend is made until
        // load() is called.
        result.push_back(Model{QString::fromStdString(model.displayName()), [model, placement] {
                                   return SpeakerDiarizer::makeBackend(model, placement);
                               }});
    }
    return result;
}

std::expected<SpeakerLabels, SpeakerLabels::Failure>
SpeakerLabels::compute(RecordingReader& recording, const std::vector<Model>& models,
                       const Job& job) {
    std::shared_ptr<SpeakerTimelineModel> model;
    QString lastError;
    for (const auto& choice : models) {
        try {
            model = choice.load();
            // A loader that returns null counts as failed, just like one that throws, and the next
            // model is tried.
            if (model) {
                break;
            }
            lastError = QStringLiteral("no model");
        } catch (const std::exception& error) {
            lastError = QString::fromUtf8(error.what());
        }
        if (job.log) {
            job.log(pelnor::LogLevel::Warn, (QStringLiteral("[speaker] ") + choice.displayName +
                                             QStringLiteral(" failed to load: ") + lastError)
                                                .toStdString());
        }
    }
    if (!model) {
        if (models.empty()) {
            return std::unexpected(
                Failure{Failure::Kind::noModel,
                        QString::fromStdString(
                            std::make_error_code(std::errc::no_such_file_or_directory).message())});
        }
        return std::unexpected(Failure{Failure::Kind::modelLoad, lastError});
    }

    // An unknown length becomes 0, which turns off the progress reports during the run; the final
    // 1.0 still comes.
    const double duration = recording.probeDuration().value_or(0);
    if (auto opened = recording.open(); !opened) {
        return std::unexpected(Failure{Failure::Kind::open, opened.error()});
    }

    const int slotCount = model->slotCount();
    SpeakerLabels result{.frameSeconds = model->samplesPerFrame() / sampleRate};
    auto pushed = [&](std::span<const float> samples) -> std::expected<void, Failure> {
        try {
            const auto probabilities = model->process(samples);
            const auto labels = frameLabels(probabilities, slotCount);
            result.labels.insert(result.labels.end(), labels.begin(), labels.end());
            return {};
        } catch (const std::exception& error) {
            return std::unexpected(Failure{Failure::Kind::model, QString::fromUtf8(error.what())});
        }
    };
    auto run = [&]() -> std::expected<void, Failure> {
        std::optional<std::chrono::system_clock::time_point> lastReport;
        while (true) {
            auto chunk = recording.readChunk();
            if (!chunk) {
                return std::unexpected(Failure{Failure::Kind::read, chunk.error()});
            }
            if (!*chunk) {
                break;
            }
            // Checked with a chunk in hand, before the model spends time on it.
            if (job.cancel && job.cancel->isCancelled()) {
                return std::unexpected(
                    Failure{Failure::Kind::cancelled, QStringLiteral("cancelled")});
            }
            if (auto done = pushed(**chunk); !done) {
                return done;
            }
            const auto now = job.clock->wall();
            // The first chunk reports at once because lastReport is still empty; later reports
            // wait until more than 250 ms have passed.
            if (duration > 0 && (!lastReport || now - *lastReport > progressGap)) {
                lastReport = now;
                if (job.progress) {
                    job.progress(std::min(recording.position() / duration, 1.0));
                }
            }
        }
        // Two seconds of silence after the last chunk give a model that answers late the input to
        // finish its last frames. The labels can therefore reach past the end of the recording.
        const std::vector<float> silence(trailingSilence, 0.0f);
        return pushed(silence);
    };
    // Keeping the loop in run() gives its success, failure and cancellation one common exit, so
    // the reader is stopped in each case.
    const auto outcome = run();
    recording.cancelReading();
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    if (job.progress) {
        job.progress(1.0);
    }
    return result;
}

std::vector<std::int8_t> SpeakerLabels::frameLabels(std::span<const float> probabilities,
                                                    int slotCount) {
    std::vector<std::int8_t> labels;
    if (slotCount < 1) {
        return labels;
    }
    const std::size_t width = static_cast<std::size_t>(slotCount);
    // An incomplete last frame is left out: 10 probabilities for 4 slots give 2 labels.
    for (std::size_t frame = 0; (frame + 1) * width <= probabilities.size(); ++frame) {
        const auto values = probabilities.subspan(frame * width, width);
        int best = -1;
        for (int slot = 0; slot < slotCount; ++slot) {
            // Both comparisons are strict: 0.5 itself is not speech, and of equal values the lower
            // slot stays. The values 0.5, 0.7, 0.7, 0.1 give slot 1.
            if (values[slot] > 0.5f && (best < 0 || values[slot] > values[best])) {
                best = slot;
            }
        }
        labels.push_back(static_cast<std::int8_t>(best));
    }
    return labels;
}

std::optional<int> SpeakerLabels::dominantSpeaker(double from, double to,
                                                  double minimumSpeech) const {
    // A default-constructed value has a frame length of 0, which must not reach the divisions
    // below.
    if (!(frameSeconds > 0)) {
        return std::nullopt;
    }
    // The start rounds down and the end rounds up, so partly covered frames count. With frames of
    // 0.08 s, the window from 1.0 to 1.5 s covers frames 12 to 18. The limits also make windows
    // that reach outside the recording harmless.
    const double first = std::max(0.0, std::trunc(from / frameSeconds));
    const double end = std::min(std::ceil(to / frameSeconds), static_cast<double>(labels.size()));
    if (!(first < end)) {
        return std::nullopt;
    }
    // 128 counters cover each non-negative value of an 8-bit label.
    std::array<int, 128> counts{};
    int voiced = 0;
    for (auto frame = static_cast<std::size_t>(first); frame < static_cast<std::size_t>(end);
         ++frame) {
        if (labels[frame] >= 0) {
            ++counts[static_cast<std::size_t>(labels[frame])];
            ++voiced;
        }
    }
    // The minimum applies to the speech of all speakers together, not to the winner's share. At
    // 0.08 s per frame, 0.3 s takes four voiced frames; two each for slots 0 and 1 are enough and
    // give slot 0.
    if (voiced == 0 || voiced * frameSeconds < minimumSpeech) {
        return std::nullopt;
    }
    return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

SpeakerLabels SpeakerLabels::droppingMinorSpeakers(double minimumSeconds) const {
    std::array<int, 128> counts{};
    for (std::int8_t label : labels) {
        if (label >= 0) {
            ++counts[static_cast<std::size_t>(label)];
        }
    }
    SpeakerLabels kept = *this;
    for (auto& label : kept.labels) {
        // The sum runs over the whole recording, however scattered the frames are: at 0.08 s per
        // frame, 124 frames make 9.92 s and fall below a minimum of 10 s.
        if (label >= 0 && counts[static_cast<std::size_t>(label)] * frameSeconds < minimumSeconds) {
            label = -1;
        }
    }
    return kept;
}

std::vector<SpeakerLabels::LineWindow>
SpeakerLabels::lineWindows(const TranscriptRecord& record,
                           const std::vector<TranscriptRecord::AudioSpan>& spans) {
    const bool spoken = record.spokenTimes.value_or(false);
    // Unless the record says its times are spoken times, a line's time is taken to trail the
    // speech by 1.5 s, and a given start is moved 2 s earlier.
    const double lag = spoken ? 0 : 1.5;
    const double pad = spoken ? 0 : 2.0;
    const auto& lines = record.lines;
    std::vector<LineWindow> windows(lines.size());
    for (std::size_t i = 0; i < lines.size();) {
        const double t = lines[i].t;
        std::size_t j = i + 1;
        // A line joins the group when it has no start of its own and lies within 0.05 s of the
        // group's first line. Comparing with the first line, not the neighbour, keeps a long run
        // of close lines from drifting into one group.
        while (j < lines.size() && !lines[j].s && std::abs(lines[j].t - t) < sameDelivery) {
            ++j;
        }
        // Without a start of its own, the group begins where the line before it ended, or 20 s
        // back for the first line of the record.
        const double h = lines[i].s ? *lines[i].s - pad : i == 0 ? t - 20 : lines[i - 1].t - lag;
        // The start is at most 30 s before t, not below 0 and not after t. For t = 100 with the
        // previous line at 90 and no spoken times, the window runs from 88.5 to 98.5 s, before the
        // spans map it to recording time.
        const double start = std::min(t, std::max({h, t - 30, 0.0}));
        const double end = std::max(t - lag, 0.0);
        double a = TranscriptRecord::AudioSpan::recordingTime(spans, start);
        double b = TranscriptRecord::AudioSpan::recordingTime(spans, end);
        // Also catches ends that come out reversed. They are put in order and moved 0.3 s outwards
        // each, so the window is at least 0.6 s wide: 5.2 and 5.0 become 4.7 and 5.5.
        if (b < a + narrowest) {
            std::tie(a, b) = std::pair{std::min(a, b) - widening, std::max(a, b) + widening};
        }
        std::vector<double> weights;
        double total = 0;
        for (std::size_t k = i; k < j; ++k) {
            // Counting an empty text as one character gives it a share and keeps the total above
            // 0.
            weights.push_back(std::max<double>(1, characters(lines[k].text).size()));
            total += weights.back();
        }
        double before = 0;
        for (std::size_t k = i; k < j; ++k) {
            const double weight = weights[k - i];
            // Texts of 30 and 10 characters in a window from 10 to 20 s get 10 to 17.5 and 17.5 to
            // 20. A single line takes a and b unchanged, not through the formula, because
            // lineSpeakers() recognizes it by exact equality.
            windows[k] = j - i == 1 ? LineWindow{a, b, a, b}
                                    : LineWindow{a, b, a + (b - a) * before / total,
                                                 a + (b - a) * (before + weight) / total};
            before += weight;
        }
        i = j;
    }
    return windows;
}

std::vector<std::optional<int>>
SpeakerLabels::lineSpeakers(const TranscriptRecord& record,
                            const std::vector<TranscriptRecord::AudioSpan>& spans) const {
    // Done before any window is read, so frames of minor speakers count neither as votes nor
    // towards the minimum speech.
    const SpeakerLabels major = droppingMinorSpeakers(minorSeconds);
    std::vector<std::optional<int>> result;
    for (const auto& window : lineWindows(record, spans)) {
        const auto groupLabel = major.dominantSpeaker(window.groupFrom, window.groupTo, lineSpeech);
        const bool alone = window.from == window.groupFrom && window.to == window.groupTo;
        const auto own =
            alone ? groupLabel : major.dominantSpeaker(window.from, window.to, lineSpeech);
        // A share with too little speech falls back on its group's label; if the group has too
        // little as well, the line stays without one.
        result.push_back(own ? own : groupLabel);
    }
    return result;
}

std::vector<std::optional<QString>>
SpeakerLabels::speakerNames(const std::vector<std::optional<QString>>& previous,
                            const std::vector<std::optional<int>>& lineLabels) {
    const std::size_t shared = std::min(previous.size(), lineLabels.size());
    // Labels in the order they first appear in the lines, which is also the order in which new
    // names are numbered.
    std::vector<int> order;
    std::map<int, std::vector<std::pair<QString, int>>> votes;
    for (std::size_t i = 0; i < shared; ++i) {
        if (!lineLabels[i]) {
            continue;
        }
        const int label = *lineLabels[i];
        if (std::find(order.begin(), order.end(), label) == order.end()) {
            order.push_back(label);
        }
        auto& tally = votes[label];
        if (previous[i]) {
            // Names are counted in NFC, so the same name in composed and decomposed form gets one
            // tally.
            const QString name = nfc(*previous[i]);
            const auto it = std::find_if(tally.begin(), tally.end(),
                                         [&](const auto& vote) { return vote.first == name; });
            if (it == tally.end()) {
                tally.emplace_back(name, 1);
            } else {
                ++it->second;
            }
        }
    }

    struct Candidate {
        int label;
        QString name;
        int votes;
    };
    std::vector<Candidate> candidates;
    for (int label : order) {
        int total = 0;
        for (const auto& [name, count] : votes[label]) {
            total += count;
        }
        for (const auto& [name, count] : votes[label]) {
            // Half of a label's named lines is enough, so two lines for each of two names make
            // both candidates, and the second can serve if the first is taken.
            if (2 * count >= total) {
                candidates.push_back(Candidate{label, name, count});
            }
        }
    }
    // The strongest claims come first, since the loop below gives each name to the first label
    // that asks. Label and name settle ties, so equal input gives equal names.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.votes != y.votes) {
            return x.votes > y.votes;
        }
        if (x.label != y.label) {
            return x.label < y.label;
        }
        return scalarsBefore(x.name, y.name);
    });

    std::map<int, QString> given;
    QStringList taken;
    for (const auto& candidate : candidates) {
        // If label 0 has five lines named "Anna" and label 1 has three, label 0 keeps "Anna" and
        // label 1 moves on to another candidate or a new name.
        if (!given.contains(candidate.label) && !taken.contains(candidate.name)) {
            given[candidate.label] = candidate.name;
            taken.append(candidate.name);
        }
    }
    // Names staying on lines without a label are reserved only after the candidates are served: a
    // label may still keep such a name, but a generated one must not collide with it.
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if ((i >= lineLabels.size() || !lineLabels[i]) && previous[i]) {
            taken.append(nfc(*previous[i]));
        }
    }
    int counter = 0;
    for (int label : order) {
        if (given.contains(label)) {
            continue;
        }
        QString name;
        do {
            // The counter runs on across labels and skips names in use: with "S1" taken, the next
            // two labels become "S2" and "S3".
            name = QStringLiteral("S%1").arg(++counter);
        } while (taken.contains(name));
        given[label] = name;
        taken.append(name);
    }

    std::vector<std::optional<QString>> names;
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if (i >= lineLabels.size() || !lineLabels[i]) {
            names.push_back(previous[i]);
        } else {
            // The lookup cannot fail: each label met here was entered in `order` by the first loop
            // and has been given a name since.
            names.push_back(given.at(*lineLabels[i]));
        }
    }
    return names;
}

} // namespace corvela
