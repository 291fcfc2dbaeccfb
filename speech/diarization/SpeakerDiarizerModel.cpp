/*
 * Maps a model's kind to a fixed label, ignoring its path; a value outside the enumerators gives
 * an empty string.
 */
#include "diarization/SpeakerDiarizerModel.h"

namespace pelnor::speech {

std::string SpeakerDiarizerModel::displayName() const {
    switch (kind) {
    case Kind::sortformer:
        return "Sortformer v2.1, 4 speakers";
    case Kind::sortformerLong:
        return "Sortformer v2.1, 4 speakers, 2 s steps";
    case Kind::nemotron:
        return "Nemotron-3, 8 speakers";
    }
    return {};
}

} // namespace pelnor::speech
