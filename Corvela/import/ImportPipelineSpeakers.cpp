/*
 * Works out who spoke each recognized text and keeps speaker numbers and names consistent.
 * attribute() takes a final transcriber event, asks the diarizer for the speaker runs in its span
 * and returns one piece, or several when different speakers can be separated. Depending on the
 * event, it divides already timed text through splitTimed() or transcribes each run's audio again.
 * Once the lines exist, applySpeakerAliases() merges numbers found to be the same speaker, and
 * speakerNamesByTime() carries names over from a saved record by comparing moments in time.
 */
#include "import/ImportPipeline.h"

#include "import/ImportSpeakerState.h"
#include "languages/Vocabulary.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>

namespace corvela {

namespace {

constexpr std::int64_t kRate = 16000;
// A run shorter than this is too short to be recognized on its own.
constexpr std::int64_t kMinRunSamples = 9600;
constexpr int kAliasSteps = 8;

// Cuts off fractions of a sample; 1.25 s gives 20000.
std::int64_t samples(double seconds) {
    return static_cast<std::int64_t>(seconds * kRate);
}

QCoro::Task<std::vector<SpeakerDiarizer::Segment>> runsOf(std::shared_ptr<SpeakerDiarizer> diarizer,
                                                          std::int64_t from, std::int64_t to) {
    // The diarizer may wait up to a minute for its model to reach the span: never on the
    // main thread.
    co_return co_await QtConcurrent::run(
        [diarizer, from, to] { return diarizer->lineSpeakers(from, to); });
}

} // namespace

QString ImportPipeline::SpeakerState::report() const {
    return QStringLiteral("[import] %1 utterance(s), %2 split by speaker into %3 part(s), %4 "
                          "part(s) under 0.6 s left out")
        .arg(utterances)
        .arg(splitUtterances)
        .arg(parts)
        .arg(shortParts);
}

// Adds up the length of all runs per speaker, so several short turns can outweigh one long one:
// 8000 and 6000 samples for slot 0 beat 12000 for slot 1. On a tie the lower slot wins, as the map
// is ordered and only a greater length replaces the best. No runs give no speaker.
std::optional<int>
ImportPipeline::dominantSpeaker(const std::vector<SpeakerDiarizer::Segment>& runs) {
    std::map<int, std::int64_t> lengths;
    for (const auto& run : runs) {
        lengths[run.speaker] += run.end - run.start;
    }
    std::optional<int> best;
    std::int64_t most = -1;
    for (const auto& [slot, length] : lengths) {
        if (length > most) {
            most = length;
            best = slot;
        }
    }
    return best;
}

// Divides timed text by speaker without new recognition. event.runs must not be empty, since its
// first and last entries give the span. Absent runs mean there is no diarizer, and the text stays
// whole without a speaker.
std::vector<ImportPipeline::Piece>
ImportPipeline::splitTimed(const TranscriptEvent::FinalTimed& event,
                           const std::optional<std::vector<SpeakerDiarizer::Segment>>& runs) {
    const double first = event.runs.front().start;
    const double last = event.runs.back().end;
    if (!runs) {
        return {Piece{event.text, first, last, std::nullopt}};
    }
    const Piece whole{event.text, first, last, dominantSpeaker(*runs)};
    if (runs->size() < 2) {
        return {whole};
    }
    std::vector<Piece> groups;
    for (const TimedRun& piece : event.runs) {
        // The middle of a piece decides its speaker: one from 1.0 to 1.4 s has its middle at
        // sample 19200 and goes to a run covering 16000 to 20000. Run ends are exclusive, so a
        // middle on a boundary belongs to the later run. A middle outside every run takes the last
        // run's speaker.
        const std::int64_t middle = samples((piece.start + piece.end) / 2);
        int slot = runs->back().speaker;
        for (const auto& run : *runs) {
            if (run.start <= middle && middle < run.end) {
                slot = run.speaker;
                break;
            }
        }
        if (!groups.empty() && groups.back().speaker == slot) {
            groups.back().text += piece.text;
            groups.back().end = piece.end;
        } else {
            groups.push_back(Piece{piece.text, piece.start, piece.end, slot});
        }
    }
    // Blanks are trimmed only after grouping, so the spaces between pieces of one speaker survive.
    std::erase_if(groups, [](Piece& group) {
        group.text = Vocabulary::trimBlanks(group.text);
        return group.text.isEmpty();
    });
    if (groups.size() >= 2) {
        return groups;
    }
    // With fewer than two groups left the full text is returned under the dominant speaker.
    return {whole};
}

// The event must be one of the three final kinds; whatever is not Final or FinalTimed is read as
// FinalRange. It is taken by value because the references into it are used after awaits. Only
// Final uses from and to, as the other two carry their own times.
QCoro::Task<std::vector<ImportPipeline::Piece>>
ImportPipeline::attribute(TranscriptEvent event, double from, double to,
                          std::shared_ptr<SpeakerState> speakers,
                          std::shared_ptr<Transcriber> transcriber) {
    const auto diarizer = speakers->diarizer;
    if (event.is<TranscriptEvent::Final>()) {
        std::optional<int> speaker;
        if (diarizer) {
            speaker = dominantSpeaker(co_await runsOf(diarizer, samples(from), samples(to)));
        }
        co_return std::vector<Piece>{
            Piece{event.as<TranscriptEvent::Final>().text, from, to, speaker}};
    }
    if (event.is<TranscriptEvent::FinalTimed>()) {
        const auto& timed = event.as<TranscriptEvent::FinalTimed>();
        std::optional<std::vector<SpeakerDiarizer::Segment>> runs;
        if (diarizer) {
            runs = co_await runsOf(diarizer, samples(timed.runs.front().start),
                                   samples(timed.runs.back().end));
        }
        co_return splitTimed(timed, runs);
    }
    const auto& ranged = event.as<TranscriptEvent::FinalRange>();
    const double start = static_cast<double>(ranged.start) / kRate;
    const double end = static_cast<double>(ranged.end) / kRate;
    ++speakers->utterances;
    if (!diarizer) {
        co_return std::vector<Piece>{Piece{ranged.text, start, end, std::nullopt}};
    }
    const auto runs = co_await runsOf(diarizer, ranged.start, ranged.end);
    const Piece whole{ranged.text, start, end, dominantSpeaker(runs)};
    if (runs.size() < 2) {
        co_return std::vector<Piece>{whole};
    }
    std::vector<Piece> parts;
    for (const auto& run : runs) {
        std::vector<float> audio = diarizer->ringSamples(run.start, run.end);
        // A short run is counted and left out of the parts. Its words are lost only if two other
        // parts remain; otherwise the whole text below still has them.
        if (static_cast<std::int64_t>(audio.size()) < kMinRunSamples) {
            ++speakers->shortParts;
            continue;
        }
        const std::optional<QString> text = co_await transcriber->transcribe(std::move(audio));
        if (text && !text->isEmpty()) {
            parts.push_back(Piece{*text, static_cast<double>(run.start) / kRate,
                                  static_cast<double>(run.end) / kRate, run.speaker});
        }
    }
    // Fewer than two usable parts would drop speech for no gain, so the original text is kept
    // under its dominant speaker.
    if (parts.size() >= 2) {
        ++speakers->splitUtterances;
        speakers->parts += static_cast<int>(parts.size());
        co_return parts;
    }
    co_return std::vector<Piece>{whole};
}

// Follows chains of aliases: with 3 to 2 and 2 to 1, slot 3 resolves to 1. The step limit ends the
// walk if aliases form a circle.
int ImportPipeline::resolveSpeakerAlias(const QMap<int, int>& aliases, int slot) {
    for (int step = 0; step < kAliasSteps; ++step) {
        const auto found = aliases.constFind(slot);
        if (found == aliases.constEnd()) {
            break;
        }
        slot = *found;
    }
    return slot;
}

// Renumbers the names by first appearance after merging. Lines of speakers 4, 2, 4 give 4 the name
// S1 and 2 the name S2; the numbers in the lines stay 4 and 2. Without aliases the existing names
// are left alone.
void ImportPipeline::applySpeakerAliases() {
    if (speakerAliases_.isEmpty()) {
        return;
    }
    QList<int> order;
    for (Line& line : lines_) {
        if (!line.speaker) {
            continue;
        }
        line.speaker = resolveSpeakerAlias(speakerAliases_, *line.speaker);
        if (!order.contains(*line.speaker)) {
            order << *line.speaker;
        }
    }
    speakerNames_.clear();
    for (int i = 0; i < order.size(); ++i) {
        speakerNames_.insert(order[i], QStringLiteral("S") + QString::number(i + 1));
    }
    emit changed();
}

} // namespace corvela

namespace corvela {

// Each new line votes for the name the record has at its middle, and the name with most votes wins
// for that speaker number. Names such as S1 are not carried over, because they are only numbering.
// Speakers without a vote are absent from the result.
QMap<int, QString>
ImportPipeline::speakerNamesByTime(const std::vector<TranscriptRecord::Line>& recordLines,
                                   const std::vector<TimedSpeaker>& lines) {
    static const QRegularExpression anonymous(QStringLiteral("^S\\d+$"));
    // A record line spans from its spoken start, or the end of the line before it, to its end.
    auto nameAt = [&recordLines](double moment) -> std::optional<QString> {
        double previousEnd = 0;
        for (const TranscriptRecord::Line& line : recordLines) {
            const double from = line.s.value_or(previousEnd);
            previousEnd = line.t;
            // Both ends are included, so a moment shared by two lines goes to the earlier one.
            if (from <= moment && moment <= line.t) {
                return line.speaker;
            }
        }
        return std::nullopt;
    };
    // Votes per number, in order of first vote so that a tie goes to the name met first.
    std::map<int, std::vector<std::pair<QString, int>>> votes;
    for (const TimedSpeaker& line : lines) {
        if (!line.speaker) {
            continue;
        }
        const auto name = nameAt((line.t + line.end) / 2);
        if (!name || name->trimmed().isEmpty() || anonymous.match(*name).hasMatch()) {
            continue;
        }
        auto& tally = votes[*line.speaker];
        const auto found = std::ranges::find(tally, *name, &std::pair<QString, int>::first);
        if (found == tally.end()) {
            tally.emplace_back(*name, 1);
        } else {
            ++found->second;
        }
    }
    QMap<int, QString> names;
    for (const auto& [speaker, tally] : votes) {
        // max_element returns the first of equal counts, which is what makes the order of first
        // votes settle a tie. A tally exists only after a vote, so it is not empty here.
        const auto best = std::ranges::max_element(
            tally, [](const auto& a, const auto& b) { return a.second < b.second; });
        names.insert(speaker, best->first);
    }
    return names;
}

} // namespace corvela
