#pragma once

#include <QString>

namespace corvela {

// The diarization model that the live and the re-run speaker diarizer load: its kind and the
// location of its model (the standard or the efficient Sortformer's model file, or the
// "nemotron3" folder of the models folder). A plain value.
struct DiarizerModel {
    enum class Kind { sortformer, sortformerLong, nemotron };

    Kind kind = Kind::sortformer;
    QString location;

    bool operator==(const DiarizerModel&) const = default;
};

} // namespace corvela
