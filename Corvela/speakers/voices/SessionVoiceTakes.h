#pragma once

#include "speakers/voices/SessionVoice.h"
#include "speakers/voices/SpeakerSplitter.h"
#include "speakers/voices/Voiceprint.h"
#include "speakers/voices/VoiceprintStore.h"

#include "runtime/LogSink.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace corvela {

// What a saved session teaches the voiceprint library: one new take for every person the
// library already remembers who spoke long enough in it. The voices the session collected
// per speaker are pooled by the name the user gave (several speakers of one name make one
// take), made into one direction that leaves out stray windows, joined by the voices of
// the speakers the splitter made, and added to a loaded library that the caller saves.
// Pure: no files, no state.
class SessionVoiceTakes {
public:
    struct Entry {
        QString name;
        std::vector<float> vector; // unit length
        double seconds = 0;
        bool operator==(const Entry&) const = default;
    };

    static constexpr double minimumSeconds = 20;
    // Windows that agree with the first mean at least this much make the take.
    static constexpr float consistency = 0.45f;
    static constexpr int aliasSteps = 8;

    // The speakers' names that the user gave, and the merges (a merged speaker number to the
    // number it joined), as the caption model keeps them.
    using Names = std::map<int, QString>;
    using Aliases = std::map<int, int>;

    // The session's voices pooled by name, through the merges and names; voices of speakers
    // without a name are left out.
    [[nodiscard]] static std::map<QString, SessionVoice>
    byName(const std::map<int, SessionVoice>& voices, const Names& names, const Aliases& aliases);
    // The take's direction: the mean of its windows, or of those that agree with that
    // mean when some stray; none with less than 20 s of speech or no usable window.
    [[nodiscard]] static std::optional<std::vector<float>> direction(const SessionVoice& take);
    // The entries of a saved session, in name order: the pooled voices, then the splitter's
    // speakers whose names have none.
    [[nodiscard]] static std::vector<Entry> entries(const std::map<int, SessionVoice>& voices,
                                                    const Names& names, const Aliases& aliases,
                                                    const SpeakerSplitter& splitter);

    // Adds each entry whose name the library holds as that name's take of `session`,
    // replacing an earlier take of the same session; a voice that is another remembered
    // person's is logged and left out.
    static void add(VoiceprintStore& store, const std::vector<Entry>& entries,
                    const std::optional<QString>& project, Voiceprint::Time session,
                    const pelnor::LogSink& log);
};

} // namespace corvela
