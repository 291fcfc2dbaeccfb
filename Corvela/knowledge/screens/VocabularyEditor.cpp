/*
 * Stands between the QML view and a VocabularyViewModel that exists only once both the engine is
 * set and the component is complete. Until then the scope, project and display options are kept in
 * the editor's own fields; build hands them to the model, which from then on answers for scope and
 * project. User actions are passed to the model, and its changed signal leads back to refresh,
 * which refills the two lists and matches the local draft to the model's. Typed text stays in that
 * draft until saveDraft, and a quit can be held until the user decides about it.
 */
#include "knowledge/screens/VocabularyEditor.h"

#include "binding/UnsavedWork.h"
#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

namespace corvela {

// Both list models exist from the start because QML reads them as constant properties, before
// there is any view model. The unsaved-work entry lets a quit ask about the draft: ask keeps the
// quit's continuation and raises confirmDiscard_, and discardDraft or keepDraft gives the answer.
VocabularyEditor::VocabularyEditor(QObject* parent)
    : QObject(parent), confirmed_(std::make_unique<VocabularyEntriesModel>()),
      suggested_(std::make_unique<VocabularyEntriesModel>()) {
    UnsavedWork::add({.owner = this,
                      .unsaved = [this] { return draftUnsaved(); },
                      .ask =
                          [this](std::function<void()> settled) {
                              quitAfterDiscard_ = std::move(settled);
                              confirmDiscard_ = true;
                              emit draftChanged();
                          }});
}

// The registered callbacks capture this, so the entry must go before the object does.
VocabularyEditor::~VocabularyEditor() {
    UnsavedWork::remove(this);
}

Engine* VocabularyEditor::engine() const {
    return engine_;
}

// The engine is taken once: a null or a second engine is ignored, so the connections below are
// never doubled.
void VocabularyEditor::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(engine, &Engine::aiChanged, this, &VocabularyEditor::changed);
    connect(&engine->knowledge(), &KnowledgeControl::kbProjectsChanged, this,
            &VocabularyEditor::projectsChanged);
    connect(&engine->vocabulary(), &VocabularyControl::globalVocabularyChanged, this,
            &VocabularyEditor::changed);
    // Texts are worded when they are read, so a language switch has to announce both groups of
    // properties: changed for the headers and explanations, draftChanged for the entry editor's
    // titles.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        confirmed_->retranslate();
        suggested_->retranslate();
        emit changed();
        emit draftChanged();
    });
    emit engineChanged();
    emit projectsChanged();
    // The component may already be complete when the engine arrives; then this call makes the
    // model.
    build();
}

// Once the model exists its scope counts; scope_ is only the starting value and is not updated
// afterwards.
QString VocabularyEditor::scope() const {
    const auto current = model_ ? model_->scope() : scope_;
    return current == VocabularyViewModel::Scope::Global ? QStringLiteral("global")
                                                         : QStringLiteral("project");
}

// Any text other than "global" means the project scope. With a model, no signal is emitted here:
// changed follows from refresh when the model reports its change.
void VocabularyEditor::setScope(const QString& scope) {
    const auto value = scope == u"global" ? VocabularyViewModel::Scope::Global
                                          : VocabularyViewModel::Scope::Project;
    if (model_) {
        model_->setScope(value);
    } else if (value != scope_) {
        scope_ = value;
        emit changed();
    }
}

QString VocabularyEditor::project() const {
    return model_ ? model_->project() : project_;
}

void VocabularyEditor::setProject(const QString& project) {
    if (model_) {
        model_->setProject(project);
    } else if (project != project_) {
        project_ = project;
        emit changed();
    }
}

void VocabularyEditor::setEmbedded(bool embedded) {
    // Fixed once the view is made.
    if (!model_ && embedded != embedded_) {
        embedded_ = embedded;
        emit changed();
    }
}

void VocabularyEditor::setLockScope(bool lockScope) {
    if (!model_ && lockScope != lockScope_) {
        lockScope_ = lockScope;
        emit changed();
    }
}

QStringList VocabularyEditor::projects() const {
    return engine_ ? engine_->vocabularyHost().kbProjects() : QStringList();
}

QString VocabularyEditor::navigationTitle() const {
    return model_ ? model_->navigationTitle() : QString();
}

QString VocabularyEditor::globalSegment() const {
    const auto count = engine_ ? engine_->vocabularyHost().globalVocabulary().size() : 0;
    return L10n::pair(QStringLiteral("全局词表（%@）"), QStringLiteral("Global (%@)"),
                      {QString::number(count)});
}

QString VocabularyEditor::explanation() const {
    if (scope() == u"global") {
        return L10n::text(
            QStringLiteral("全局词表对所有项目生效。 / The global list applies to every project."));
    }
    return L10n::pair(
        QStringLiteral("项目词表只对这个项目生效，和全局词表叠加；它就是项目里的「词表.md」，"
                       "随项目同步。"),
        QStringLiteral("The project list applies to this project only, on top of "
                       "the global one; it is the project's 词表.md and syncs "
                       "with it."));
}

QString VocabularyEditor::confirmedHeader() const {
    return L10n::pair(QStringLiteral("已确认 · %@"), QStringLiteral("Confirmed · %@"),
                      {QString::number(confirmed_->count())});
}

QString VocabularyEditor::confirmedPlaceholder() const {
    if (scope() == u"global") {
        return L10n::text(
            QStringLiteral("还没有词。人名、产品名、术语都可以加进来，所有项目都生效。 / "
                           "Nothing yet. Names, products and jargon added here "
                           "apply to every project."));
    }
    return L10n::text(
        QStringLiteral("还没有确认的词。可以手动添加，或让 AI 从本项目的记录里提取。 / "
                       "No confirmed terms yet. Add some, or let AI extract them "
                       "from this project's records."));
}

QString VocabularyEditor::suggestionsHeader() const {
    return L10n::pair(QStringLiteral("AI 建议 · %@"), QStringLiteral("AI suggestions · %@"),
                      {QString::number(suggested_->count())});
}

QString VocabularyEditor::status() const {
    return model_ ? model_->status() : QString();
}

bool VocabularyEditor::working() const {
    return model_ && model_->working();
}

bool VocabularyEditor::aiAvailable() const {
    return engine_ && engine_->aiAvailable();
}

QString VocabularyEditor::draftTitle() const {
    return draft_ ? draft_->title() : QString();
}

QString VocabularyEditor::draftSaveTitle() const {
    return draft_ ? draft_->saveTitle() : QString();
}

QString VocabularyEditor::draftTerm() const {
    return draft_ ? draft_->term : QString();
}

void VocabularyEditor::setDraftTerm(const QString& term) {
    if (draft_ && draft_->term != term) {
        draft_->term = term;
        emit draftChanged();
    }
}

QString VocabularyEditor::draftAliases() const {
    return draft_ ? draft_->aliases : QString();
}

void VocabularyEditor::setDraftAliases(const QString& aliases) {
    if (draft_ && draft_->aliases != aliases) {
        draft_->aliases = aliases;
        emit draftChanged();
    }
}

QString VocabularyEditor::draftNote() const {
    return draft_ ? draft_->note : QString();
}

void VocabularyEditor::setDraftNote(const QString& note) {
    if (draft_ && draft_->note != note) {
        draft_->note = note;
        emit draftChanged();
    }
}

bool VocabularyEditor::canSaveDraft() const {
    return draft_ && draft_->canSave();
}

// Guards the two getters below, which dereference the model and its optional raw file without a
// test of their own.
bool VocabularyEditor::rawFileOpen() const {
    return model_ && model_->rawFile().has_value();
}

QString VocabularyEditor::rawFileName() const {
    return rawFileOpen() ? model_->rawFile()->file.name : QString();
}

QString VocabularyEditor::rawFileProject() const {
    return rawFileOpen() ? model_->rawFile()->file.project : QString();
}

QString VocabularyEditor::text(const QString& bilingual, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::text(bilingual);
}

QString VocabularyEditor::termLabel(const QString& zh, const QString& en, const QString& term,
                                    const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::pair(zh, en, {term});
}

void VocabularyEditor::accept(const QString& term) {
    if (model_) {
        model_->accept(term);
    }
}

void VocabularyEditor::acceptAll() {
    if (model_) {
        model_->acceptAll();
    }
}

void VocabularyEditor::dismiss(const QString& term) {
    if (model_) {
        model_->dismiss(term);
    }
}

void VocabularyEditor::remove(const QString& term) {
    if (model_) {
        model_->remove(term);
    }
}

// Rows are identified by their term, and the confirmed list is searched first: a term found in
// both lists opens its confirmed entry. An unknown term does nothing.
void VocabularyEditor::edit(const QString& term) {
    if (!model_) {
        return;
    }
    for (const auto* rows : {&confirmed_->rows(), &suggested_->rows()}) {
        for (const auto& entry : *rows) {
            if (entry.term == term) {
                model_->edit(entry);
                // Leave the loops at once: a change reported by the model makes refresh refill the
                // rows being walked here.
                return;
            }
        }
    }
}

void VocabularyEditor::add() {
    if (model_) {
        model_->add();
    }
}

// Hands over the typed copy, not the model's draft. The entry editor is not closed here; it closes
// when refresh finds that the model is no longer editing.
void VocabularyEditor::saveDraft() {
    if (model_ && draft_ && draft_->canSave()) {
        model_->saveDraft(*draft_);
    }
}

void VocabularyEditor::cancelDraft() {
    if (model_) {
        model_->closeEditor();
    }
}

// Compares the typed copy with the draft the model still holds as it was opened. Changing the term
// "Ana" to "Anna" makes this true, and typing "Ana" again makes it false.
bool VocabularyEditor::draftUnsaved() const {
    if (!draft_ || !model_ || !model_->editing()) {
        return false;
    }
    const VocabularyViewModel::Draft& opened = *model_->editing();
    return draft_->term != opened.term || draft_->aliases != opened.aliases ||
           draft_->note != opened.note;
}

// Answers the quit's question with yes. The continuation is moved out first, so it can run only
// once, and it is called last, after the question and the draft have been dealt with. Without a
// waiting quit this only discards the draft.
void VocabularyEditor::discardDraft() {
    const std::function<void()> quit = std::exchange(quitAfterDiscard_, {});
    confirmDiscard_ = false;
    cancelDraft();
    emit draftChanged();
    if (quit) {
        quit();
    }
}

// Dropping the continuation calls the quit off: it is never called, and a later quit has to ask
// anew. The draft stays as typed.
void VocabularyEditor::keepDraft() {
    quitAfterDiscard_ = {};
    confirmDiscard_ = false;
    emit draftChanged();
}

// A running extraction blocks a second one, which would otherwise replace the task held in
// extract_.
void VocabularyEditor::extractTerms() {
    if (!model_ || model_->working() || !aiAvailable()) {
        return;
    }
    // The task works on a plain pointer to the model. extract_ is declared after model_ and is
    // therefore destroyed before it; keep that order.
    extract_ = MainTask::start([model = model_.get()](auto) { return model->extractTerms(); });
}

void VocabularyEditor::applyToRecords() {
    if (model_) {
        model_->applyToRecords();
    }
}

void VocabularyEditor::editAsText() {
    if (model_) {
        model_->editAsText();
    }
}

void VocabularyEditor::closeRawFile() {
    if (model_ && model_->rawFile()) {
        model_->closeRawFile();
    }
}

void VocabularyEditor::componentComplete() {
    complete_ = true;
    build();
}

// Called from both setEngine and componentComplete, in whichever order they come: the first call
// finds a condition missing, the second makes the model, and any further one stops at model_.
void VocabularyEditor::build() {
    if (model_ || !complete_ || !engine_) {
        return;
    }
    // The model gets the values as they are now, which is why embedded and lockScope can no longer
    // be changed after this.
    model_ = std::make_unique<VocabularyViewModel>(engine_->vocabularyHost(), project_, scope_,
                                                   embedded_, lockScope_);
    // Connected before load, so that changes reported while loading already reach refresh.
    connect(model_.get(), &VocabularyViewModel::changed, this, &VocabularyEditor::refresh);
    model_->load();
}

// The one place where the model's state comes into the editor; it runs on every change the model
// reports, also while the user is typing.
void VocabularyEditor::refresh() {
    // Kept in a local so that both iterators come from the same container.
    const auto entries = model_->confirmedEntries();
    confirmed_->show({entries.begin(), entries.end()});
    const auto suggestions = model_->suggestedEntries();
    suggested_->show({suggestions.begin(), suggestions.end()});
    // The editor keeps its own copy of a draft while the model's is the same draft.
    const auto& editing = model_->editing();
    // Only a different id replaces the copy. If suggestions arrive while the user types into an
    // open entry, the id is unchanged and the typed text survives; opening another entry brings a
    // new id and its own text. When the model stops editing, the copy goes and the entry editor
    // closes.
    if (editing && (!draft_ || draft_->id != editing->id)) {
        draft_ = editing;
        emit draftChanged();
    } else if (!editing && draft_) {
        draft_.reset();
        emit draftChanged();
    }
    // Emitted without comparing, because counts, status, title, scope and raw file are all read
    // through this one signal.
    emit changed();
}

} // namespace corvela
