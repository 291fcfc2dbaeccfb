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
    std::filesystem::path path;

    bool operator==(const SpeakerDiarizerModel&) const = default;

    static SpeakerDiarizerModel sortformer(std::filesystem::path path) {
        return {Kind::sortformer, std::move(path)};
    }
    static SpeakerDiarizerModel sortformerLong(std::filesystem::path path) {
        return {Kind::sortformerLong, std::move(path)};
    }
    static SpeakerDiarizerModel nemotron(std::filesystem::path path) {
        return {Kind::nemotron, std::move(path)};
    }

    // "Sortformer v2.1, 4 speakers", "Sortformer v2.1, 4 speakers, 2 s steps" or
    // "Nemotron-3, 8 speakers".
    std::string displayName() const;
};

} // namespace pelnor::speech
