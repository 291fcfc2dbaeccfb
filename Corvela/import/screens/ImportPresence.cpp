/*
 * Mirrors the pipeline's presented flag, signalling only when its value differs.
 */
#include "import/screens/ImportPresence.h"

#include "session/Engine.h"

namespace corvela {

ImportPresence::ImportPresence(QObject* parent) : QObject(parent) {}

ImportPresence::~ImportPresence() = default;

Engine* ImportPresence::engine() const {
    return engine_;
}

void ImportPresence::setEngine(Engine* engine) {
    // The first engine stays; later ones and null are ignored, so the pipeline is connected once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    ImportPipeline& importer = engine->importer();
    connect(&importer, &ImportPipeline::changed, this, [this, &importer] {
        if (importer.presented() != presented_) {
            presented_ = importer.presented();
            emit presentedChanged();
        }
    });
    presented_ = importer.presented();
    emit engineChanged();
}

void ImportPresence::sheetGone() {
    // The QPointer turns null when the engine is destroyed.
    if (engine_) {
        engine_->importer().closeSheet();
    }
}

} // namespace corvela
