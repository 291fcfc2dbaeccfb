// Loading the backend of a diarizer model.
#include "speakers/diarizer/NemotronTimeline.h"
#include "speakers/diarizer/SortformerTimeline.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include "hub/models/SortformerConfig.h"

#include <stdexcept>

namespace corvela {

// Picks the timeline class by the model's kind. Both Sortformer kinds share a class and differ
// only in their configuration; the placement is handed on unchanged. Exceptions from the
// constructors reach the caller.
std::shared_ptr<SpeakerTimelineModel>
SpeakerDiarizer::makeBackend(const Model& model, pelnor::speech::ModelPlacement placement) {
    using pelnor::speech::SortformerConfig;
    switch (model.kind) {
    case Model::Kind::sortformer:
        return std::make_shared<SortformerTimeline>(model.path, SortformerConfig::standard(),
                                                    placement);
    case Model::Kind::sortformerLong:
        return std::make_shared<SortformerTimeline>(model.path, SortformerConfig::efficientV2_1(),
                                                    placement);
    case Model::Kind::nemotron:
        return std::make_shared<NemotronTimeline>(model.path, placement);
    }
    // Reached only when the kind matches none of the cases, so an unhandled value throws and no
    // null backend is returned.
    throw std::invalid_argument("unknown diarizer model");
}

} // namespace corvela
