#pragma once

#include <filesystem>
#include <string>

namespace pelnor::speech {

// Which diarizer model a live speaker diarizer runs and where its files are: the standard
// Sortformer model file, the efficient two-second-step Sortformer model file, or the Nemotron 3
// model folder. Equal when the kind and the path are equal.
struct SpeakerDiarizerModel {
    enum class Kind { sortformer, sortformerLong, nemotron };

    Kind kind = Kind::sortformer;
    std::filesystem::path url;

    bool operator==(const SpeakerDiarizerModel&) const = default;

    static SpeakerDiarizerModel sortformer(std::filesystem::path url) {
        return {Kind::sortformer, std::move(url)};
    }
    static SpeakerDiarizerModel sortformerLong(std::filesystem::path url) {
        return {Kind::sortformerLong, std::move(url)};
    }
    static SpeakerDiarizerModel nemotron(std::filesystem::path url) {
        return {Kind::nemotron, std::move(url)};
    }

    // "Sortformer v2.1, 4 speakers", "Sortformer v2.1, 4 speakers, 2 s steps" or
    // "Nemotron-3, 8 speakers".
    std::string displayName() const;
};

} // namespace pelnor::speech
