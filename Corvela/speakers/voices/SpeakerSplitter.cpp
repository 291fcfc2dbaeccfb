/*
 * Decides which speaker said each line, from its slot, its audio channel and its voice vector.
 * decide() resolves the slot through root(), may move to a child for the other channel, then
 * scores the voice against the vector sums in profiles and joins a profile, stays with the slot or
 * makes a new id. addVoice() and dropVoice() keep profiles and lineVoices in step; slotMerge() and
 * twinMerge() only propose merges. recheckShort() scores a voice without adding it to a profile,
 * and follow() gives unvoiced lines the speaker of a voiced line near in time.
 */
#include "speakers/voices/SpeakerSplitter.h"

#include "speakers/voices/CosineSimilarity.h"

#include <algorithm>

namespace corvela {

namespace {

// The line-decision bars that are fixed numbers rather than fields of Bars.
constexpr float candidateBar = 0.45f;
// From here up to candidateBar a match counts only for a speaker in an apart pair. Below it, a
// line is too unlike its slot's own profile.
constexpr float lowBar = 0.3f;
constexpr float parkedTwinBar = 0.5f;
constexpr double channelLeastSeconds = 6;
// Together with the least seconds: 8 s against 2 s establishes a channel, 8 s against 3 s does
// not.
constexpr double channelRatio = 4;

template <class Table> void pruneOldest(Table& table) {
    if (table.size() <= SpeakerSplitter::voiceTableLimit) {
        return;
    }
    // The table is above the limit here, so advancing stays inside it as long as voiceTablePrune
    // is no larger than voiceTableLimit.
    auto end = table.begin();
    std::advance(end, SpeakerSplitter::voiceTablePrune);
    table.erase(table.begin(), end);
}

bool contains(const std::vector<SpeakerSplitter::Id>& list, SpeakerSplitter::Id id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

SpeakerSplitter::Id SpeakerSplitter::root(Id speaker) const {
    // Every entry points at a root when it is made, so a chain is short; the bound only
    // guards against a table written by hand into a loop.
    for (std::size_t step = 0; step <= alias.size(); ++step) {
        const auto it = alias.find(speaker);
        if (it == alias.end() || it->second == speaker) {
            break;
        }
        speaker = it->second;
    }
    return speaker;
}

SpeakerSplitter::Decision SpeakerSplitter::decide(Id line, Id slot, std::optional<Channel> channel,
                                                  const Vector& voice, double seconds) {
    Id base = root(slot);
    bool created = false;

    if (channel) {
        // Seconds are added only while no channel is established or the line agrees with it. With
        // 8 s of microphone established, a system line goes to the child and leaves the 8 to 0 as
        // it is.
        const auto established = channelOf(base);
        if (!established || *established == *channel) {
            auto& time = channelSeconds[base];
            (*channel == Channel::microphone ? time.microphone : time.system) += seconds;
        } else if (const auto child = channelChildren.find(base); child != channelChildren.end()) {
            base = child->second;
        } else {
            const Id id = nextId++;
            channelChildren[base] = id;
            // The channel mark keeps the child out of the split-off candidates of its parent and
            // makes channelRelated() bar a merge of the two.
            profiles[id] = Profile{.parent = base, .channel = channel};
            base = id;
            created = true;
        }
    }

    if (voice.empty()) {
        return Decision{.speaker = base, .created = created, .base = base};
    }

    // Candidates are the speakers already tied to this slot: itself, profiles split from it,
    // guests that took its lines before, and partners in apart pairs. All other profiles count as
    // outsiders and must pass bars.join and bars.lead.
    std::vector<Id> candidates{base};
    for (const auto& [id, profile] : profiles) {
        if (profile.parent == base && !profile.channel && !contains(candidates, id)) {
            candidates.push_back(id);
        }
    }
    if (const auto it = guests.find(base); it != guests.end()) {
        for (Id guest : it->second) {
            if (!contains(candidates, guest)) {
                candidates.push_back(guest);
            }
        }
    }
    // The list grows during the walk, so a speaker added by one pair can bring in its partner from
    // a later pair.
    for (const auto& [first, second] : apart) {
        if (contains(candidates, first) && !contains(candidates, second)) {
            candidates.push_back(second);
        } else if (contains(candidates, second) && !contains(candidates, first)) {
            candidates.push_back(first);
        }
    }

    std::optional<Scored> best;
    for (Id candidate : candidates) {
        const auto it = profiles.find(candidate);
        if (it == profiles.end() || it->second.lines < 1) {
            continue;
        }
        // The sum is compared without dividing by the line count, since cosine similarity ignores
        // length.
        const float similarity = similarityOrMinusOne(voice, it->second.sum);
        if (!best || similarity > best->similarity) {
            best = Scored{candidate, similarity};
        }
    }
    const bool inApart = best && inApartPair(best->speaker);
    // With no scored candidate this is −1, so an outsider at 0.6 leads by 1.6.
    const float bestSimilarity = best ? best->similarity : -1.0f;

    const auto outside = bestProfile(voice, candidates);
    if (outside && outside->similarity >= bars.join &&
        outside->similarity - bestSimilarity >= bars.lead) {
        addVoice(voice, outside->speaker, 1, line, true, seconds);
        // Only a slot with a voice of its own keeps the outsider as a guest, which makes it a
        // candidate for the slot's later lines.
        if (const auto it = profiles.find(base); it != profiles.end() && it->second.lines >= 1) {
            guests[base].insert(outside->speaker);
        }
        auto merge = slotMerge(base, outside->speaker);
        if (!merge) {
            merge = twinMerge(outside->speaker);
        }
        return Decision{
            .speaker = outside->speaker, .created = created, .merge = merge, .base = base};
    }

    if (best && (best->similarity >= candidateBar || (best->similarity >= lowBar && inApart))) {
        addVoice(voice, best->speaker, 1, line, true, seconds);
        // A line that fits a candidate forgets the parked one, so two stray lines make a new
        // speaker only with no such match between them.
        outliers.erase(base);
        auto merge = slotMerge(base, best->speaker);
        if (!merge) {
            merge = twinMerge(best->speaker);
        }
        return Decision{.speaker = best->speaker, .created = created, .merge = merge, .base = base};
    }

    const auto own = profiles.find(base);
    // The first voice that finds no match founds the empty slot's profile, and the tally of lines
    // sent elsewhere starts again.
    if (own == profiles.end() || own->second.lines == 0) {
        addVoice(voice, base, 1, line, true, seconds);
        sent.erase(base);
    } else if (own->second.lines >= 3 && similarityOrMinusOne(voice, own->second.sum) < lowBar) {
        // Two lines below 0.3 against the slot but at least 0.5 alike become a new speaker. The
        // parked line was not in any sum yet, so it is simply added to the new profile and
        // reported in alsoMove.
        const auto parked = outliers.find(base);
        if (parked != outliers.end() &&
            similarityOrMinusOne(parked->second.vector, voice) >= parkedTwinBar) {
            const Id id = nextId++;
            profiles[id] = Profile{.parent = base};
            // A copy, because first.line is still read after the erase destroys the parked entry.
            const Outlier first = parked->second;
            addVoice(first.vector, id, 1, first.line, true, first.seconds);
            addVoice(voice, id, 1, line, true, seconds);
            outliers.erase(base);
            return Decision{.speaker = id, .created = true, .alsoMove = {first.line}, .base = base};
        }
        // Parked without being added to the sum, so a stray voice cannot blur the profile. A later
        // stray that does not match replaces it.
        outliers[base] = Outlier{line, voice, seconds};
    }
    return Decision{.speaker = base, .created = created, .base = base};
}

std::optional<SpeakerSplitter::Channel> SpeakerSplitter::channelOf(Id speaker) const {
    const auto it = channelSeconds.find(speaker);
    if (it == channelSeconds.end()) {
        return std::nullopt;
    }
    const auto [microphone, system] = it->second;
    if (microphone >= channelLeastSeconds && microphone >= channelRatio * system) {
        return Channel::microphone;
    }
    if (system >= channelLeastSeconds && system >= channelRatio * microphone) {
        return Channel::system;
    }
    return std::nullopt;
}

std::optional<SpeakerSplitter::Scored>
SpeakerSplitter::bestProfile(const Vector& voice, const std::vector<Id>& excluding) const {
    std::optional<Scored> best;
    for (const auto& [id, profile] : profiles) {
        // Profiles of one or two lines are too thin to draw voices away from other slots.
        if (profile.lines < 3 || contains(excluding, id)) {
            continue;
        }
        const float similarity = similarityOrMinusOne(voice, profile.sum);
        if (!best || similarity > best->similarity) {
            best = Scored{id, similarity};
        }
    }
    return best;
}

std::optional<SpeakerSplitter::Merge> SpeakerSplitter::slotMerge(Id base, Id speaker) {
    if (speaker == base) {
        sent.erase(base);
        return std::nullopt;
    }
    const auto target = profiles.find(speaker);
    if (target != profiles.end() && target->second.parent == base) {
        return std::nullopt;
    }
    // Counts where the slot's lines go. A merge needs bars.slotLines lines that all went to one
    // speaker: a tally of {7: 2, 9: 1} proposes nothing. A line kept by the slot itself clears the
    // tally, and lines sent to its own split-off profiles are not counted.
    auto& tally = sent[base];
    const int count = ++tally[speaker];
    if (tally.size() != 1 || count < bars.slotLines || !mayMerge(base, speaker)) {
        return std::nullopt;
    }
    // An empty slot can merge at once and one with three lines or more stays a speaker of its own.
    // With one or two lines, the sums must agree by 0.1 more than bars.join.
    const auto own = profiles.find(base);
    if (own == profiles.end() || own->second.lines == 0) {
        return Merge{base, speaker};
    }
    if (own->second.lines >= 3) {
        return std::nullopt;
    }
    if (target != profiles.end() &&
        similarityOrMinusOne(own->second.sum, target->second.sum) >= bars.join + 0.1f) {
        return Merge{base, speaker};
    }
    return std::nullopt;
}

// True when one is the channel child of the other. Both merge checks rely on it, or similar voices
// would rejoin what decide() split by channel.
bool SpeakerSplitter::channelRelated(Id a, Id b) const {
    const auto first = profiles.find(a);
    const auto second = profiles.find(b);
    return (first != profiles.end() && first->second.parent == b && first->second.channel) ||
           (second != profiles.end() && second->second.parent == a && second->second.channel);
}

bool SpeakerSplitter::mayMerge(Id a, Id b) const {
    if (apart.contains(pair(a, b)) || declined.contains(pair(a, b))) {
        return false;
    }
    if (profiles.empty()) {
        return true;
    }
    return !channelRelated(a, b);
}

std::optional<SpeakerSplitter::Merge> SpeakerSplitter::twinMerge(Id speaker) const {
    const auto own = profiles.find(speaker);
    if (own == profiles.end() || own->second.lines < 3) {
        return std::nullopt;
    }
    std::optional<Scored> found;
    for (const auto& [id, profile] : profiles) {
        if (id == speaker || profile.lines < 3 || apart.contains(pair(speaker, id)) ||
            declined.contains(pair(speaker, id)) || channelRelated(speaker, id)) {
            continue;
        }
        const float similarity = similarityOrMinusOne(own->second.sum, profile.sum);
        if (similarity >= bars.twin && (!found || similarity > found->similarity)) {
            found = Scored{id, similarity};
        }
    }
    if (!found) {
        return std::nullopt;
    }
    const int ownLines = own->second.lines;
    const int foundLines = profiles.at(found->speaker).lines;
    // The profile with fewer lines is named first, as the slot is in slotMerge(); on a tie it is
    // the higher id. Speakers 12 and 4 with five lines each give Merge{12, 4}.
    if (ownLines < foundLines || (ownLines == foundLines && found->speaker < speaker)) {
        return Merge{speaker, found->speaker};
    }
    return Merge{found->speaker, speaker};
}

void SpeakerSplitter::addVoice(const Vector& vector, Id speaker, int count, Id line,
                               bool recordLine, double seconds) {
    // The record is what lets dropVoice() take the line out again; once pruned, the line stays in
    // the sum.
    if (recordLine) {
        lineVoices[line] = LineVoice{speaker, vector, seconds};
    }
    pruneOldest(lineVoices);
    auto& profile = profiles[speaker];
    // The empty sum of a new or emptied profile differs in length too, so the vector becomes the
    // sum.
    if (profile.sum.size() != vector.size()) {
        profile.sum = vector;
    } else {
        for (std::size_t i = 0; i < vector.size(); ++i) {
            profile.sum[i] += vector[i];
        }
    }
    profile.lines += count;
    profile.seconds += seconds;
}

void SpeakerSplitter::dropVoice(Id line) {
    const auto voice = lineVoices.find(line);
    if (voice == lineVoices.end()) {
        return;
    }
    if (const auto it = profiles.find(voice->second.speaker); it != profiles.end()) {
        auto& profile = it->second;
        const auto& vector = voice->second.vector;
        if (!vector.empty() && profile.sum.size() == vector.size()) {
            for (std::size_t i = 0; i < vector.size(); ++i) {
                profile.sum[i] -= vector[i];
            }
        }
        profile.lines -= 1;
        profile.seconds = std::max(0.0, profile.seconds - voice->second.seconds);
        // Subtracting floats can leave a tiny remainder that still has a direction, so the sum is
        // cleared with the last line.
        if (profile.lines <= 0) {
            profile.lines = 0;
            profile.sum.clear();
        }
    }
    lineVoices.erase(voice);
}

std::optional<SpeakerSplitter::Id> SpeakerSplitter::recheckShort(Id line, Id speaker,
                                                                 const Vector& voice) {
    if (labelled.contains(line) || voice.empty()) {
        return std::nullopt;
    }
    const Id own = root(speaker);
    const auto profile = profiles.find(own);
    const float ownSimilarity = profile != profiles.end() && profile->second.lines >= 1
                                    ? similarityOrMinusOne(voice, profile->second.sum)
                                    : -1.0f;
    // Kept whether or not a better speaker turns up, and never added to a profile.
    shortVoices[line] = ShortVoice{own, voice};
    pruneOldest(shortVoices);
    const auto better = bestProfile(voice, {own});
    if (better && better->similarity >= bars.join &&
        better->similarity - ownSimilarity >= bars.lead) {
        // Looked up again because pruneOldest() may just have erased this very entry.
        if (const auto entry = shortVoices.find(line); entry != shortVoices.end()) {
            entry->second.speaker = better->speaker;
        }
        return better->speaker;
    }
    return std::nullopt;
}

SpeakerSplitter::Followed SpeakerSplitter::follow(Id line, Id slot, Id speaker, bool voiced,
                                                  double start, double end) {
    slot = root(slot);
    speaker = root(speaker);
    const auto last = lastVoiced.find(slot);
    if (voiced) {
        std::vector<Id> kept;
        if (const auto pending = waiting.find(slot); pending != waiting.end()) {
            // A waiting line goes to the nearer voiced line. If the last one ended at 10, the
            // waiting line started at 13 and this one starts at 15, the gap of 2 beats 3 and it
            // follows this one; a tie leaves it with the earlier.
            for (const auto& [waitingLine, waitingStart] : pending->second) {
                const bool near = start - waitingStart <= bars.followSeconds;
                const bool nearerThisOne = last == lastVoiced.end() ||
                                           start - waitingStart < waitingStart - last->second.end;
                if (near && nearerThisOne && !labelled.contains(waitingLine)) {
                    kept.push_back(waitingLine);
                }
            }
            // Lines not kept go too, since a later voiced line would be farther still from them.
            waiting.erase(pending);
        }
        lastVoiced[slot] = LastVoiced{end, speaker};
        return Followed{speaker, std::move(kept)};
    }
    // It waits even when it follows the last voiced line at once, so that a nearer voiced line can
    // still claim it.
    waiting[slot].push_back(Waiting{line, start});
    if (last != lastVoiced.end() && start - last->second.end <= bars.followSeconds &&
        !labelled.contains(line)) {
        // Resolved again, as the stored speaker may have been merged since.
        return Followed{root(last->second.speaker), {}};
    }
    return Followed{speaker, {}};
}

bool SpeakerSplitter::inApartPair(Id speaker) const {
    return std::any_of(apart.begin(), apart.end(), [speaker](const Pair& p) {
        return p.first == speaker || p.second == speaker;
    });
}

} // namespace corvela
