#pragma once

#include "diarization/SpeakerDiarizerModel.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"
#include "speakers/relabel/RecordingReader.h"

#include "async/CancellationToken.h"
#include "records/TranscriptRecord.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corvela {

// One speaker label per model frame of a saved recording, from a streaming diarizer run
// offline over the whole recording, and what the relabelling of a saved record asks of it:
// the dominant speaker of a time window, minor speakers removed, the label of each
// transcript line and new names for the lines. Kept in memory only; a plain value.
struct SpeakerLabels {
    // A diarizer model to try: its display name, and how to load it (throws the loader's
    // error).
    struct Model {
        QString displayName;
        std::function<std::shared_ptr<SpeakerTimelineModel>()> load;
    };

    // The models to try for diarizer models, loaded as the live diarizer loads its backend
    // (the standard Sortformer settings for `sortformer`, the efficient ones for
    // `sortformerLong`, Nemotron 3 for `nemotron`), on the processor alone below the
    // hardware line.
    [[nodiscard]] static std::vector<Model>
    timelineModels(const std::vector<pelnor::speech::SpeakerDiarizerModel>& models,
                   bool belowHardwareLine);

    struct Failure {
        enum class Kind { noModel, modelLoad, open, read, model, cancelled };
        Kind kind = Kind::model;
        QString description;
        bool operator==(const Failure&) const = default;
    };

    // What one computation needs besides the recording and the models.
    struct Job {
        // Fractions from 0 to 1, at least 0.25 s apart on `clock`, then 1.0; called on the
        // computing thread.
        std::function<void(double)> progress;
        std::shared_ptr<CancellationToken> cancel;
        std::shared_ptr<pelnor::Clock> clock = pelnor::system_clock();
        // Warnings of the run (a model that failed to load).
        pelnor::LogSink log;
    };

    double frameSeconds = 0;         // samples per frame / 16,000
    std::vector<std::int8_t> labels; // per frame: the slot, or -1 for no speaker

    bool operator==(const SpeakerLabels&) const = default;

    // Labels the whole recording with the first of `models` that loads. Blocks for the
    // length of the recording: run it off the main thread (QtConcurrent). Fails with the last
    // loading error (noModel when the list is empty, without opening the recording), a
    // decoding or model error, or the cancellation noticed before a chunk; nothing partial
    // comes back. The reader is told to stop once it was opened.
    [[nodiscard]] static std::expected<SpeakerLabels, Failure>
    compute(RecordingReader& recording, const std::vector<Model>& models, const Job& job);

    // Labels of whole frames of `slotCount` probabilities: the highest slot above 0.5 (the
    // lowest of equals), else -1.
    [[nodiscard]] static std::vector<std::int8_t> frameLabels(std::span<const float> probabilities,
                                                              int slotCount);

    // The label holding most frames between two times in seconds (the smaller on a tie),
    // or nullopt when the window holds less than `minimumSpeech` seconds of speech.
    [[nodiscard]] std::optional<int> dominantSpeaker(double from, double to,
                                                     double minimumSpeech) const;
    // Every speaker of less than `minimumSeconds` in all set to -1.
    [[nodiscard]] SpeakerLabels droppingMinorSpeakers(double minimumSeconds) const;

    // Where in the recording (seconds) a line's label is read: the window of its group of
    // lines delivered together, and the line's share of it by text length (the whole window
    // for a line alone).
    struct LineWindow {
        double groupFrom = 0;
        double groupTo = 0;
        double from = 0;
        double to = 0;
        bool operator==(const LineWindow&) const = default;
    };
    [[nodiscard]] static std::vector<LineWindow>
    lineWindows(const TranscriptRecord& record,
                const std::vector<TranscriptRecord::AudioSpan>& spans);

    // The label of each line of the record (same order), from its window; speakers of less
    // than 10 s in the whole recording label no line.
    [[nodiscard]] std::vector<std::optional<int>>
    lineSpeakers(const TranscriptRecord& record,
                 const std::vector<TranscriptRecord::AudioSpan>& spans) const;

    // The new name of each line from its current name and its label: a label keeps the name
    // most of its named lines carry when that is free, else gets "S1", "S2", ... not in use;
    // lines without a label keep their names.
    [[nodiscard]] static std::vector<std::optional<QString>>
    speakerNames(const std::vector<std::optional<QString>>& previous,
                 const std::vector<std::optional<int>>& lineLabels);
};

} // namespace corvela
