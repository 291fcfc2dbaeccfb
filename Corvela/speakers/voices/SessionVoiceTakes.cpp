/*
 * Turns the voices collected per speaker number into one unit vector per name and records them in
 * a voiceprint store. entries() pools with byName(), reduces each pool with direction() and then
 * fills in names without a pool from the splitter's profiles; add() takes the finished entries to
 * the store.
 */
#include "speakers/voices/SessionVoiceTakes.h"

#include "speakers/voices/CosineSimilarity.h"

#include <cmath>
#include <set>
#include <string>

namespace corvela {

namespace {

float squaredNorm(const std::vector<float>& vector) {
    float squares = 0;
    for (float value : vector) {
        squares += value * value;
    }
    return squares;
}

} // namespace

std::map<QString, SessionVoice> SessionVoiceTakes::byName(const std::map<int, SessionVoice>& voices,
                                                          const Names& names,
                                                          const Aliases& aliases) {
    std::map<QString, SessionVoice> takes;
    for (const auto& [number, voice] : voices) {
        int slot = number;
        // Merges can chain, as 5 to 3 to 1, so links are followed to the end; the bound also stops
        // a table that loops.
        for (int step = 0; step < aliasSteps; ++step) {
            const auto alias = aliases.find(slot);
            if (alias == aliases.end()) {
                break;
            }
            slot = alias->second;
        }
        const auto name = names.find(slot);
        if (name == names.end()) {
            continue;
        }
        takes[name->second].absorb(voice.windows, voice.seconds);
    }
    return takes;
}

std::optional<std::vector<float>> SessionVoiceTakes::direction(const SessionVoice& take) {
    if (take.seconds < minimumSeconds || take.windows.empty() || take.windows.front().empty()) {
        return std::nullopt;
    }
    const auto mean = take.centroid();
    if (!mean) {
        return std::nullopt;
    }
    const std::size_t n = take.windows.size();
    // Two windows cannot show which of them is the stray, so their mean stands.
    if (n < 3) {
        return mean;
    }
    // A few windows of another voice (a cough, someone talking over) would pull the take
    // away from the person: with enough agreeing windows, only those count.
    SessionVoice agreeing;
    for (const auto& window : take.windows) {
        if (window.size() == mean->size() && squaredNorm(window) > 0 &&
            similarityOrMinusOne(window, *mean) >= consistency) {
            agreeing.windows.push_back(window);
        }
    }
    const std::size_t k = agreeing.windows.size();
    // Half the windows, rounded down, must agree: 5 of 10, 2 of 5. Three windows need 2, since n /
    // 2 would let a single one decide. When all agree, the mean is already the answer.
    const std::size_t threshold = n == 3 ? 2 : n / 2;
    if (k >= threshold && k < n) {
        if (auto agreed = agreeing.centroid()) {
            return agreed;
        }
    }
    return mean;
}

std::vector<SessionVoiceTakes::Entry>
SessionVoiceTakes::entries(const std::map<int, SessionVoice>& voices, const Names& names,
                           const Aliases& aliases, const SpeakerSplitter& splitter) {
    const auto takes = byName(voices, names, aliases);
    std::vector<Entry> made;
    for (const auto& [name, take] : takes) {
        if (auto vector = direction(take)) {
            made.push_back({.name = name, .vector = std::move(*vector), .seconds = take.seconds});
        }
    }
    std::set<QString> covered;
    // A pooled name is covered even when direction() gave nothing for it, so a splitter profile
    // does not stand in for a take that was too short.
    for (const auto& [name, take] : takes) {
        covered.insert(name);
    }
    for (const auto& [slot, name] : names) {
        if (slot < SpeakerSplitter::firstCreatedId || covered.contains(name)) {
            continue;
        }
        const auto voice = splitter.profileVoice(slot);
        if (voice && voice->seconds >= minimumSeconds) {
            // Marked only once an entry is made, so a later slot of the same name can still supply
            // one when this slot has too little speech.
            covered.insert(name);
            made.push_back({.name = name, .vector = voice->vector, .seconds = voice->seconds});
        }
    }
    return made;
}

void SessionVoiceTakes::add(VoiceprintStore& store, const std::vector<Entry>& entries,
                            const std::optional<QString>& project, Voiceprint::Time session,
                            const pelnor::LogSink& log) {
    for (const Entry& entry : entries) {
        // Normalizing to composed form lets a name written with a separate accent match the same
        // name written with a single accented character.
        if (!store.names().contains(entry.name.normalized(QString::NormalizationForm_C))) {
            continue;
        }
        // A returned name is the person the voice belongs to; the entry is then only logged and
        // the loop goes on.
        if (const auto owner =
                store.recordTake(entry.name, entry.vector, entry.seconds, project, session)) {
            log(pelnor::LogLevel::Warn,
                ("[voice] not remembered as " + entry.name + ": it is " + *owner + "'s voice")
                    .toStdString());
        }
    }
}

} // namespace corvela
