/*
 * Feeds the side panel's two lists from the reader's document and passes picks and source clicks
 * back to the reader. Any change of document, pick, language or side runs refresh(), which builds
 * both lists anew and announces stateChanged(). The open answers are kept here by question id,
 * apart from the rows, so they outlast each rebuild.
 */
#include "reader/screens/ReaderPanelModel.h"

namespace corvela {

namespace {

// Rows are matched by position: with an equal count each row is changed in its place, otherwise
// the model is reset as a whole.
template <typename Model, typename Row> void show(Model& model, std::vector<Row> rows) {
    if (static_cast<std::size_t>(model.rowCount()) != rows.size()) {
        model.reset(std::move(rows));
        return;
    }
    for (std::size_t j = 0; j < rows.size(); ++j) {
        model.changeAt(static_cast<int>(j), std::move(rows[j]));
    }
}

} // namespace

ReaderPanelModel::ReaderPanelModel(QObject* parent) : QObject(parent) {}

void ReaderPanelModel::setReader(RecordReaderModel* reader) {
    if (reader_ == reader) {
        return;
    }
    if (reader_) {
        // Without this the former reader would go on refreshing the panel.
        disconnect(reader_, nullptr, this, nullptr);
    }
    reader_ = reader;
    if (reader_) {
        // The list deduces one pointer type, so a signal added here must have the same signature
        // as the others. sideChanged is among them because the copy's title and state depend on
        // the side.
        for (auto signal : {&RecordReaderModel::documentChanged, &RecordReaderModel::pickChanged,
                            &RecordReaderModel::languageChanged, &RecordReaderModel::sideChanged}) {
            connect(reader_, signal, this, &ReaderPanelModel::refresh);
        }
    }
    emit readerChanged();
    refresh();
}

void ReaderPanelModel::refresh() {
    const RecordDocument* doc = reader_ && reader_->document() ? &*reader_->document() : nullptr;
    if (!doc) {
        // Without a document both lists are emptied, so no rows of a former record remain.
        show(outline_, std::vector<OutlineRow>{});
        show(questions_, std::vector<QuestionRow>{});
    } else {
        const int selected = reader_->selectedItem();
        show(outline_, OutlineListModel::rowsOf(*doc, selected));
        show(questions_,
             QuestionListModel::rowsOf(*doc, selected, expanded_,
                                       [this](const RecordDocument::SourceRef& source) {
                                           return reader_->resolveSource(source).has_value();
                                       }));
    }
    emit stateChanged();
}

QString ReaderPanelModel::copyTitle() const {
    return reader_ && reader_->side() == u"questions"
               ? QStringLiteral("复制问题和回答 / Copy the questions and answers")
               : QStringLiteral("复制大纲 / Copy the outline");
}

bool ReaderPanelModel::canCopy() const {
    if (!reader_ || !reader_->document()) {
        return false;
    }
    const RecordDocument& doc = *reader_->document();
    return reader_->side() == u"questions" ? !doc.questions.empty() : !doc.outline.empty();
}

void ReaderPanelModel::pick(int id, const QList<int>& lines) {
    if (reader_) {
        reader_->pickItem(id, lines);
    }
}

void ReaderPanelModel::toggle(int id) {
    // erase() returns how many ids it removed: 0 means the answer was closed, so it is opened.
    if (!expanded_.erase(id)) {
        expanded_.insert(id);
    }
    refresh();
}

void ReaderPanelModel::openSource(int row, int chip) {
    if (!reader_ || !reader_->document() || row < 0) {
        return;
    }
    // Row and chip index the document directly, which works because rowsOf() keeps its order. Both
    // numbers come from QML, so each is checked against the current sizes.
    const auto& questions = reader_->document()->questions;
    if (row >= static_cast<int>(questions.size())) {
        return;
    }
    const auto& sources = questions[static_cast<std::size_t>(row)].sources;
    if (chip >= 0 && chip < static_cast<int>(sources.size())) {
        reader_->openSource(sources[static_cast<std::size_t>(chip)]);
    }
}

} // namespace corvela
