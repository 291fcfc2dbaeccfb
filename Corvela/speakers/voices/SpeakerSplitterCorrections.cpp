// The splitter's merging, keeping apart and the queries behind the user's corrections.
#include "speakers/voices/CosineSimilarity.h"
#include "speakers/voices/SpeakerSplitter.h"

#include <algorithm>
#include <limits>

namespace corvela {

namespace {

// Least similarity at which a recorded voice counts as matching the other speaker's profile; a
// similarity equal to the bar matches.
constexpr float agreementBar = 0.45f;
// A voice is far only when its similarity is below this bar, so one exactly at the bar is not far.
constexpr float farBar = 0.3f;
// keepApart() runs exactly this many passes; there is no early stop when the groups settle.
constexpr int twoMeansPasses = 10;

using Vector = SpeakerSplitter::Vector;

// The unit-length sum of the vectors as long as the first; a zero sum unchanged; empty for
// no vectors or an empty first one.
Vector centroid(const std::vector<Vector>& vectors) {
    if (vectors.empty() || vectors.front().empty()) {
        return {};
    }
    Vector sum(vectors.front().size(), 0.0f);
    for (const auto& vector : vectors) {
        // A vector of another length has no matching components to add, so it is left out instead
        // of being read past its end.
        if (vector.size() != sum.size()) {
            continue;
        }
        for (std::size_t i = 0; i < sum.size(); ++i) {
            sum[i] += vector[i];
        }
    }
    // No division by the count is needed: scaling to unit length would cancel it.
    return unitVector(std::move(sum));
}

} // namespace

// Works on the two roots, r (goes away) and s (survives), and rewrites table by table what is
// keyed by r or names it. The order matters: `alias` is set first, so that a root() call further
// down already leads to s, and the profile is read for its channel before it is erased, because
// the handling of the recorded lines depends on it.
void SpeakerSplitter::merge(Id from, Id into) {
    const Id r = root(from);
    const Id s = root(into);
    // Already one speaker. Going on would alias an id to itself and then erase its own profile.
    if (r == s) {
        return;
    }
    alias[r] = s;

    sent.erase(r);
    // Counts that other slots hold for r are added to those for s: a tally of {r: 1, s: 2} becomes
    // {s: 3}. Inserting into a std::map leaves `it` valid, so its count can still be read.
    for (auto& [slot, tally] : sent) {
        if (const auto it = tally.find(r); it != tally.end()) {
            tally[s] += it->second;
            tally.erase(r);
        }
    }

    for (auto& [line, voice] : shortVoices) {
        if (voice.speaker == r) {
            voice.speaker = s;
        }
    }

    for (auto& [slot, last] : lastVoiced) {
        if (last.speaker == r) {
            last.speaker = s;
        }
    }
    // Both ids may also be slots with a last voiced line of their own, and the later end wins: if
    // r's ended at 40 s and s's at 35 s, s takes over 40 s and r's speaker. With no entry for s,
    // minus infinity lets r's win.
    if (const auto gone = lastVoiced.find(r); gone != lastVoiced.end()) {
        const auto kept = lastVoiced.find(s);
        const double keptEnd =
            kept == lastVoiced.end() ? -std::numeric_limits<double>::infinity() : kept->second.end;
        if (gone->second.end > keptEnd) {
            lastVoiced[s] = LastVoiced{gone->second.end, root(gone->second.speaker)};
        }
        lastVoiced.erase(r);
    }

    // The list is moved out before the entry is erased. Its lines go behind those already waiting
    // for s and are not sorted again by start time.
    if (const auto pending = waiting.find(r); pending != waiting.end()) {
        auto moved = std::move(pending->second);
        waiting.erase(pending);
        auto& target = waiting[s];
        target.insert(target.end(), moved.begin(), moved.end());
    }

    bool channelChild = false;
    if (const auto profile = profiles.find(r); profile != profiles.end()) {
        channelChild = profile->second.channel.has_value();
        const Profile folded = profile->second;
        profiles.erase(profile);
        if (folded.lines >= 1 && !channelChild) {
            addVoice(folded.sum, s, folded.lines, 0, false, folded.seconds);
        }
    }

    outliers.erase(r);

    // A channel child's voices were not counted into the survivor, so its lines keep their
    // voices as uncounted ones: a later dropVoice() must not take out what was never added.
    for (auto it = lineVoices.begin(); it != lineVoices.end();) {
        if (it->second.speaker != r) {
            ++it;
        } else if (channelChild) {
            shortVoices[it->first] = ShortVoice{s, std::move(it->second.vector)};
            it = lineVoices.erase(it);
        } else {
            it->second.speaker = s;
            ++it;
        }
    }
    if (channelChild) {
        // Lowest line ids go first, 500 at a time: 2001 entries shrink to 1501.
        while (shortVoices.size() > voiceTableLimit) {
            auto end = shortVoices.begin();
            std::advance(end, voiceTablePrune);
            shortVoices.erase(shortVoices.begin(), end);
        }
    }

    // Elements of a set cannot be changed in place, so it is rebuilt. With r = 5 and s = 120, the
    // pair (5, 50) becomes (50, 120), put back in order by pair(). Pairs that become equal
    // collapse into one, and a pair of r and s themselves disappears.
    std::set<Pair> rewritten;
    for (auto [first, second] : apart) {
        first = first == r ? s : first;
        second = second == r ? s : second;
        if (first != second) {
            rewritten.insert(pair(first, second));
        }
    }
    apart = std::move(rewritten);

    // A slot whose channel child was r forgets both the child and the seconds it had gathered per
    // channel, so its channel count starts again from zero.
    for (auto it = channelChildren.begin(); it != channelChildren.end();) {
        if (it->second == r) {
            channelSeconds.erase(it->first);
            it = channelChildren.erase(it);
        } else {
            ++it;
        }
    }

    for (auto& [slot, members] : guests) {
        members.erase(r);
    }

    for (auto& [id, profile] : profiles) {
        if (profile.parent == r) {
            profile.parent = s;
        }
    }
}

// Picks the speaker's recorded voices least similar to the centre of the other side's seeds, to
// stand in as seeds for a speaker that has none.
std::vector<Vector> SpeakerSplitter::farthestVoices(Id speaker,
                                                    const std::vector<Vector>& seeds) const {
    const Vector center = centroid(seeds);
    // Pointers into `lineVoices` avoid copying each vector for the sort; they stay valid because
    // nothing here changes the map.
    std::vector<std::pair<float, const Vector*>> voices;
    for (const auto& [line, voice] : lineVoices) {
        if (voice.speaker == speaker) {
            voices.emplace_back(similarityOrMinusOne(voice.vector, center), &voice.vector);
        }
    }
    // Least similar first; equal similarities keep ascending line order, so the choice is
    // repeatable.
    std::stable_sort(voices.begin(), voices.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t n = voices.size();
    // A quarter, rounded down, from five voices on, else at most one: 0 gives 0, 4 gives 1, 5
    // gives 1, 8 gives 2.
    const std::size_t take = n >= 5 ? n / 4 : std::min<std::size_t>(n, 1);
    std::vector<Vector> result;
    for (std::size_t i = 0; i < take; ++i) {
        result.push_back(*voices[i].second);
    }
    return result;
}

// A two-group k-means over the recorded lines of a and b, anchored by seeds: labelled lines and
// library vectors. The ids are compared as given, not resolved, so the caller passes roots.
// Counted lines change profile through dropVoice() and addVoice(); short lines only change their
// speaker.
std::vector<SpeakerSplitter::Move>
SpeakerSplitter::keepApart(Id a, Id b, const std::vector<Vector>& firstSeeds,
                           const std::vector<Vector>& secondSeeds) {
    if (a == b) {
        return {};
    }
    // Recorded before the early return below, so the pair stays apart even when there is nothing
    // to sort the lines by.
    apart.insert(pair(a, b));

    // The ids are collected up front because moving lines later changes `lineVoices`.
    std::vector<Id> lines;
    for (const auto& [line, voice] : lineVoices) {
        if (voice.speaker == a || voice.speaker == b) {
            lines.push_back(line);
        }
    }

    auto seedsOf = [&](Id speaker, const std::vector<Vector>& extra) {
        std::vector<Vector> seeds;
        for (Id line : lines) {
            const auto& voice = lineVoices.at(line);
            if (labelled.contains(line) && voice.speaker == speaker) {
                seeds.push_back(voice.vector);
            }
        }
        for (const auto& seed : extra) {
            // Scaled to unit length so that a long library vector does not outweigh the others in
            // the centroid.
            seeds.push_back(unitVector(seed));
        }
        return seeds;
    };
    auto seedsA = seedsOf(a, firstSeeds);
    auto seedsB = seedsOf(b, secondSeeds);
    // At most one of these two steps runs: if the first fills seedsA, seedsB already had entries.
    if (seedsA.empty() && !seedsB.empty()) {
        seedsA = farthestVoices(a, seedsB);
    }
    if (seedsB.empty() && !seedsA.empty()) {
        seedsB = farthestVoices(b, seedsA);
    }
    // Either neither side had a seed, or the side without one has no recorded voice to borrow. No
    // line moves.
    if (seedsA.empty() || seedsB.empty()) {
        return {};
    }

    auto assign = [&](const Vector& x, const Vector& ca, const Vector& cb) {
        // A tie goes to a, including the case where neither centroid gives a similarity and both
        // sides score −1.
        return similarityOrMinusOne(x, cb) > similarityOrMinusOne(x, ca) ? b : a;
    };
    Vector ca = centroid(seedsA);
    Vector cb = centroid(seedsB);
    std::map<Id, Id> assigned;
    for (int pass = 0; pass < twoMeansPasses; ++pass) {
        // Each pass starts again from the seeds, so a group is never empty and its centroid cannot
        // drift free of them.
        std::vector<Vector> groupA = seedsA;
        std::vector<Vector> groupB = seedsB;
        for (Id line : lines) {
            const auto& voice = lineVoices.at(line);
            // A labelled line keeps its speaker whatever its voice says. Its vector is already
            // among the seeds, so adding it here would count it twice.
            if (labelled.contains(line)) {
                assigned[line] = voice.speaker;
                continue;
            }
            const Id to = assign(voice.vector, ca, cb);
            assigned[line] = to;
            (to == b ? groupB : groupA).push_back(voice.vector);
        }
        ca = centroid(groupA);
        cb = centroid(groupB);
    }

    std::vector<Move> moves;
    for (Id line : lines) {
        const auto& voice = lineVoices.at(line);
        const Id to = assigned.at(line);
        if (to == voice.speaker) {
            continue;
        }
        // Copied first, since `voice` refers to the very entry that dropVoice() takes back.
        // Dropping before adding keeps the line counted in one profile only.
        const Vector vector = voice.vector;
        const double seconds = voice.seconds;
        dropVoice(line);
        addVoice(vector, to, 1, line, true, seconds);
        moves.push_back(Move{line, to});
    }
    // Short lines were never counted into a profile, so they did not shape the centroids; they are
    // sorted once, by the final ones.
    for (auto& [line, voice] : shortVoices) {
        if ((voice.speaker != a && voice.speaker != b) || labelled.contains(line)) {
            continue;
        }
        const Id to = assign(voice.vector, ca, cb);
        if (to != voice.speaker) {
            voice.speaker = to;
            moves.push_back(Move{line, to});
        }
    }
    return moves;
}

// Climbs one step to the parent when `from` was split off by voice, but not when it was split off
// by channel. If 101 has parent 3 and no channel, a new speaker made from 101 gets parent 3, not
// 101.
SpeakerSplitter::Id SpeakerSplitter::relabelTarget(Id from, Id to, bool create) {
    Id t = from;
    if (const auto it = profiles.find(t);
        it != profiles.end() && it->second.parent && !it->second.channel) {
        t = *it->second.parent;
    }
    if (create) {
        const Id id = nextId++;
        profiles[id] = Profile{.parent = t};
        return id;
    }
    // An existing target other than the parent itself is remembered as a guest of that speaker.
    if (to != t) {
        guests[t].insert(to);
    }
    return to;
}

// Counts both recorded and short voices of the first speaker. There is no answer when both ids
// lead to one speaker, the second has no counted voice, or the first has no voice at all;
// otherwise `total` is at least 1.
std::optional<SpeakerSplitter::Agreement> SpeakerSplitter::voiceAgreement(Id of, Id with) const {
    const Id q = root(of);
    const Id p = root(with);
    const auto profile = profiles.find(p);
    if (q == p || profile == profiles.end() || profile->second.lines <= 0) {
        return std::nullopt;
    }
    Agreement agreement;
    auto count = [&](Id speaker, const Vector& vector) {
        if (speaker != q) {
            return;
        }
        ++agreement.total;
        if (similarityOrMinusOne(vector, profile->second.sum) >= agreementBar) {
            ++agreement.matching;
        }
    };
    for (const auto& [line, voice] : lineVoices) {
        count(voice.speaker, voice.vector);
    }
    for (const auto& [line, voice] : shortVoices) {
        count(voice.speaker, voice.vector);
    }
    if (agreement.total == 0) {
        return std::nullopt;
    }
    return agreement;
}

bool SpeakerSplitter::isFar(const Vector& voice, Id from) const {
    const auto profile = profiles.find(root(from));
    // A profile of fewer than three lines is too thin to call a voice far from it, so the answer
    // is false.
    return profile != profiles.end() && profile->second.lines >= 3 &&
           similarityOrMinusOne(voice, profile->second.sum) < farBar;
}

std::optional<Vector> SpeakerSplitter::lineVoice(Id line) const {
    // The counted voice is looked up first, so it wins if a line is in both tables.
    if (const auto it = lineVoices.find(line); it != lineVoices.end()) {
        return it->second.vector;
    }
    if (const auto it = shortVoices.find(line); it != shortVoices.end()) {
        return it->second.vector;
    }
    return std::nullopt;
}

// The id is not resolved: one that was merged away has no profile left and gives nothing.
std::optional<SpeakerSplitter::ProfileVoice> SpeakerSplitter::profileVoice(Id speaker) const {
    const auto it = profiles.find(speaker);
    if (it == profiles.end() || it->second.lines < 1) {
        return std::nullopt;
    }
    float squares = 0;
    for (float value : it->second.sum) {
        squares += value * value;
    }
    // Voices that cancel out can leave a zero sum, which has no direction to scale. Written as a
    // negated test so that NaN is refused too.
    if (!(squares > 0)) {
        return std::nullopt;
    }
    return ProfileVoice{unitVector(it->second.sum), it->second.lines, it->second.seconds};
}

} // namespace corvela
