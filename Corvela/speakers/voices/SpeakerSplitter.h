#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace corvela {

// Decides, line by line, which speaker a finished caption line belongs to, from the
// diarizer's slot, the audio channel it was heard on and the line's voice vector; keeps one
// running voice profile per speaker, creates speakers for a slot's other channel or second
// voice, lets unvoiced lines follow the slot's last voiced speaker, suggests merges, and
// carries out merges, keeping apart and the queries behind the user's corrections.
//
// A plain value that works on numbers only (line ids, speaker ids, vectors, seconds) and
// never fails: degenerate input gives a neutral result. The session controller owns it and
// uses it on the main thread only; it has no lock. The controller writes `labelled` and
// `declined` directly and replaces the whole splitter when a session is reset.
//
// Ids are used as given unless an operation says it resolves them to their root (following
// `alias`). Similarities are cosineSimilarity(), −1 where there is none. Times are seconds
// on the diarizer's 16 kHz sample clock.
class SpeakerSplitter {
public:
    using Id = std::int64_t;
    using Vector = std::vector<float>;
    // An unordered pair of two different speakers, kept as (smaller, larger).
    using Pair = std::pair<Id, Id>;

    enum class Channel { microphone, system };

    // The fixed thresholds.
    struct Bars {
        float join = 0.5f;  // least similarity for an outside speaker to take a voice
        float lead = 0.15f; // least margin of such a speaker over the best candidate
        float twin = 0.85f; // least similarity of two profiles for a twin merge
        int slotLines = 2;  // lines a slot sends in a row to one speaker before a slot merge
        double followSeconds = 10;
    };

    struct Profile {
        Vector sum; // not normalised; empty while it holds no voice
        int lines = 0;
        double seconds = 0;
        std::optional<Id> parent;       // the speaker it was split off
        std::optional<Channel> channel; // for a speaker split off by channel
        bool operator==(const Profile&) const = default;
    };

    // Two speakers that seem to be one person: `from` folds into `into`.
    struct Merge {
        Id from = 0;
        Id into = 0;
        bool operator==(const Merge&) const = default;
    };

    struct Decision {
        Id speaker = 0;             // the speaker the line belongs to
        bool created = false;       // this decision created a speaker
        std::vector<Id> alsoMove;   // earlier lines that move to `speaker` with this one
        std::optional<Merge> merge; // to carry out after the line is placed
        Id base = 0;                // the slot's own speaker, for follow()
        bool operator==(const Decision&) const = default;
    };

    struct ChannelSeconds {
        double microphone = 0;
        double system = 0;
        bool operator==(const ChannelSeconds&) const = default;
    };
    struct Outlier {
        Id line = 0;
        Vector vector;
        double seconds = 0;
    };
    struct LineVoice {
        Id speaker = 0;
        Vector vector;
        double seconds = 0;
    };
    struct LastVoiced {
        double end = 0;
        Id speaker = 0;
    };
    struct Waiting {
        Id line = 0;
        double start = 0;
    };
    struct ShortVoice {
        Id speaker = 0;
        Vector vector;
    };
    struct Scored {
        Id speaker = 0;
        float similarity = 0;
    };
    struct Followed {
        Id speaker = 0;
        std::vector<Id> lines;
        bool operator==(const Followed&) const = default;
    };
    // A line and the speaker it now belongs to.
    struct Move {
        Id line = 0;
        Id speaker = 0;
        bool operator==(const Move&) const = default;
    };
    struct Agreement {
        int matching = 0;
        int total = 0;
        bool operator==(const Agreement&) const = default;
    };
    struct ProfileVoice {
        Vector vector; // unit length
        int lines = 0;
        double seconds = 0;
    };

    static constexpr Id firstCreatedId = 101;
    // `lineVoices` and `shortVoices` drop their oldest lines past this many entries.
    static constexpr std::size_t voiceTableLimit = 2000;
    static constexpr std::size_t voiceTablePrune = 500;

    // Ordered containers make the two order-dependent rules (twin ties, the apart pass)
    // follow ascending ids.
    Bars bars;
    std::map<Id, Profile> profiles;
    std::map<Id, ChannelSeconds> channelSeconds;
    std::map<Id, Id> channelChildren;
    std::map<Id, std::set<Id>> guests;
    std::map<Id, Outlier> outliers;
    Id nextId = firstCreatedId;
    std::map<Id, LineVoice> lineVoices;
    std::set<Id> labelled;
    std::set<Pair> apart;
    std::map<Id, Id> alias;
    std::map<Id, std::map<Id, int>> sent;
    std::map<Id, LastVoiced> lastVoiced;
    std::map<Id, std::vector<Waiting>> waiting;
    std::map<Id, ShortVoice> shortVoices;
    std::set<Pair> declined;

    static Pair pair(Id a, Id b) { return a < b ? Pair{a, b} : Pair{b, a}; }

    // The id reached by following `alias`.
    [[nodiscard]] Id root(Id speaker) const;

    // The line's speaker from its slot, channel (nullopt: undecided) and voice (empty: none;
    // the controller passes one only for lines of 3 s or more) and its seconds.
    Decision decide(Id line, Id slot, std::optional<Channel> channel, const Vector& voice,
                    double seconds);
    // For a line under 3 s with a voice: a clearly better speaker than `speaker`, or nullopt.
    // Remembers the voice in `shortVoices`; never counts it into a profile.
    std::optional<Id> recheckShort(Id line, Id speaker, const Vector& voice);
    // Where the line (and the slot's waiting unvoiced lines) go: `slot` is the decision's
    // base, `speaker` the line's caption speaker, `start` and `end` the line's times.
    Followed follow(Id line, Id slot, Id speaker, bool voiced, double start, double end);
    // Adds a voice (or a sum of `count` voices) to a speaker's profile; records it as the
    // line's voice when `recordLine` is true.
    void addVoice(const Vector& vector, Id speaker, int count, Id line, bool recordLine,
                  double seconds);
    // Takes a line's recorded voice back out of the profile it was counted for.
    void dropVoice(Id line);

    [[nodiscard]] std::optional<Channel> channelOf(Id speaker) const;
    [[nodiscard]] std::optional<Scored> bestProfile(const Vector& voice,
                                                    const std::vector<Id>& excluding) const;
    std::optional<Merge> slotMerge(Id base, Id speaker);
    [[nodiscard]] std::optional<Merge> twinMerge(Id speaker) const;
    [[nodiscard]] bool mayMerge(Id a, Id b) const;

    // Folds the root of `from` into the root of `into`.
    void merge(Id from, Id into);
    // Records that a and b are different people and sorts their lines again by voice, with
    // the voiceprint library's vectors of each as extra seeds. The moves list the recorded
    // lines first, then the short lines.
    std::vector<Move> keepApart(Id a, Id b, const std::vector<Vector>& firstSeeds,
                                const std::vector<Vector>& secondSeeds);
    // The speaker a relabelled line goes to: a new one (numbered from 101) when `create`,
    // else `to`.
    Id relabelTarget(Id from, Id to, bool create);
    // How many voices of the first speaker match the second's profile.
    [[nodiscard]] std::optional<Agreement> voiceAgreement(Id of, Id with) const;
    [[nodiscard]] bool isFar(const Vector& voice, Id from) const;
    [[nodiscard]] std::optional<Vector> lineVoice(Id line) const;
    [[nodiscard]] std::optional<ProfileVoice> profileVoice(Id speaker) const;
    [[nodiscard]] bool isLabelled(Id line) const { return labelled.contains(line); }

private:
    [[nodiscard]] bool inApartPair(Id speaker) const;
    [[nodiscard]] bool channelRelated(Id a, Id b) const;
    [[nodiscard]] std::vector<Vector> farthestVoices(Id speaker,
                                                     const std::vector<Vector>& seeds) const;
};

} // namespace corvela
