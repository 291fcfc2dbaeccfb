/*
 * Answers the row's texts afresh on each read and stores only the engine and the project. Changes
 * of the vocabulary, of its file sizes and of the interface language all end in the one signal
 * `changed`, on which the title, counts and badge are read again. Until an engine is set, counts
 * and badge are empty.
 */
#include "knowledge/screens/VocabularyRowModel.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "languages/VocabularyViewModel.h"
#include "session/Engine.h" // and the parts it owns

namespace corvela {

VocabularyRowModel::VocabularyRowModel(QObject* parent) : QObject(parent) {}

VocabularyRowModel::~VocabularyRowModel() = default;

Engine* VocabularyRowModel::engine() const {
    return engine_;
}

void VocabularyRowModel::setEngine(Engine* engine) {
    // The first engine that is not null stays; a later call is ignored, so the connections below
    // are not made twice.
    if (engine_ || !engine) {
        return;
    }
    // Set before the signals go out, because their receivers may read `counts` and `badge` at
    // once.
    engine_ = engine;
    connect(&engine->vocabulary(), &VocabularyControl::globalVocabularyChanged, this,
            &VocabularyRowModel::changed);
    connect(&engine->vocabularyFiles(), &VocabularyFiles::vocabularySizesChanged, this,
            &VocabularyRowModel::changed);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &VocabularyRowModel::changed);
    emit engineChanged();
    emit changed();
}

void VocabularyRowModel::setProject(const QString& project) {
    assign(this, project_, project, &VocabularyRowModel::changed);
}

QString VocabularyRowModel::title() const {
    return L10n::text(QStringLiteral("词表 / Vocabulary"));
}

QString VocabularyRowModel::counts() const {
    return engine_ ? VocabularyViewModel::rowCounts(engine_->vocabularyHost(), project_)
                   : QString();
}

QString VocabularyRowModel::badge() const {
    return engine_ ? VocabularyViewModel::rowBadge(engine_->vocabularyHost(), project_)
                         .value_or(QString())
                   : QString();
}

} // namespace corvela
