#include "reader/screens/RecordReaderModel.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "library/RecordList.h"
#include "reader/screens/ReaderOperations.h"
#include "records/RecordFiles.h"
#include "records/SavedRecord.h"
#include "session/Engine.h" // and the parts it owns

namespace corvela {

RecordReaderModel::RecordReaderModel(Engine& engine, pelnor::KbFile file, QObject* parent)
    : QObject(parent), engine_(engine), file_(std::move(file)) {
    connect(&engine_.knowledge(), &KnowledgeControl::kbFilesChanged, this,
            &RecordReaderModel::loadDocument);
    connect(&engine_.ai(), &AiConcern::uiLangChanged, this, &RecordReaderModel::languageChanged);
    connect(this, &RecordReaderModel::languageChanged, this, &RecordReaderModel::operationsChanged);
    connect(this, &RecordReaderModel::documentChanged, this, &RecordReaderModel::operationsChanged);
    connect(&engine_, &Engine::eventActiveChanged, this, &RecordReaderModel::operationsChanged);
    connect(&engine_, &Engine::aiChanged, this, &RecordReaderModel::operationsChanged);
    connect(&engine_.regenerations(), &NotesRegeneration::notesRegenerationChanged, this,
            &RecordReaderModel::operationsChanged);
    connect(&engine_.regenerations(), &NotesRegeneration::regenerationChanged, this,
            &RecordReaderModel::operationsChanged);
}

QString RecordReaderModel::key() const {
    return RecordEditControl::recordKey(project(), QString::fromStdString(file_.name));
}

bool RecordReaderModel::showsRegenerate() const {
    return ReaderOperations::isMeetingRecord(QString::fromStdString(file_.name));
}

bool RecordReaderModel::canRegenerate() const {
    const NotesRegeneration& regenerations = engine_.regenerations();
    return doc_ && !doc_->record.lines.empty() && engine_.aiAvailable() && !engine_.eventActive() &&
           !regenerations.notesRegeneration() && !regenerations.regeneration() &&
           !engine_.isRecordInUse(project(), QString::fromStdString(file_.name));
}

bool RecordReaderModel::regenerating() const {
    const auto& running = engine_.regenerations().notesRegeneration();
    return running && running->id == key();
}

QString RecordReaderModel::regenerationText() const {
    const auto& running = engine_.regenerations().notesRegeneration();
    if (!running || running->id != key()) {
        return {};
    }
    return L10n::pair(QStringLiteral("正在重新生成：%@"), QStringLiteral("Regenerating: %@"),
                      {L10n::text(running->status)});
}

QString RecordReaderModel::regenerationPreview() const {
    const auto& running = engine_.regenerations().notesRegeneration();
    if (!running || running->id != key() || running->text.isEmpty()) {
        return {};
    }
    return QStringLiteral("## 笔记 / Notes\n\n") + running->text;
}

bool RecordReaderModel::canEditTranscript() const {
    return doc_ && !doc_->record.lines.empty() &&
           !engine_.isRecordInUse(project(), QString::fromStdString(file_.name));
}

QList<int> RecordReaderModel::highlightedList() const {
    return {highlighted_.begin(), highlighted_.end()};
}

void RecordReaderModel::pickItem(int id, const QList<int>& lines) {
    selectedItem_ = id;
    highlighted_ = {lines.begin(), lines.end()};
    emit pickChanged();
    if (!lines.isEmpty()) {
        focusLine_ = lines.front();
        ++focusToken_;
        emit focusChanged();
    }
}

void RecordReaderModel::setReplacing(bool replacing) {
    if (replacing && !canEditTranscript()) {
        return;
    }
    assign(this, replacing_, replacing, &RecordReaderModel::replacingChanged);
}

int RecordReaderModel::replaceSpelling(const QString& find, const QString& replacement,
                                       bool remember) {
    setReplacing(false);
    const int changed = engine_.replaceSpellingInRecord(
        find, replacement, project(), QString::fromStdString(file_.name), remember);
    loadDocument();
    return changed;
}

QString RecordReaderModel::title() const {
    return doc_ ? doc_->record.title : RecordList::recordTitle(QString::fromStdString(file_.name));
}

void RecordReaderModel::loadDocument() {
    const QString project = QString::fromStdString(file_.project);
    const QString name = QString::fromStdString(file_.name);
    // An unreadable or missing Markdown reads as empty: the record is shown without outline.
    const auto files = RecordFiles::locate(engine_.knowledge().kbRoot(), project, name);
    const QString markdown = files ? SavedRecord::readText(files->document) : QString();
    doc_.emplace(engine_.loadRecord(file_), markdown);
    emit documentChanged();
}

int RecordReaderModel::setSpeaker(const QString& name, const RecordSpeakerScope& scope) {
    const int changed =
        engine_.relabelSpeakerInRecord(name, scope, project(), QString::fromStdString(file_.name));
    if (changed > 0) {
        loadDocument();
    }
    return changed;
}

bool RecordReaderModel::editLine(int index, const QString& text,
                                 const std::optional<QString>& translation,
                                 const std::optional<QString>& shownText) {
    if (!doc_ || index < 0 || index >= static_cast<int>(doc_->record.lines.size())) {
        return false;
    }
    const QString shown =
        shownText.value_or(doc_->record.lines[static_cast<std::size_t>(index)].text);
    const QString project = QString::fromStdString(file_.project);
    const QString name = QString::fromStdString(file_.name);
    RecordEditControl& edits = engine_.recordEdits();
    bool written = false;
    {
        // Held from reading the saved record to writing it, so that no other writer comes
        // in between the check and the write.
        const std::optional<RecordLock> lock = edits.holdRecord(project, name);
        std::optional<RecordEditControl::Editable> saved =
            lock ? edits.loadTranscriptRecord(project, name) : std::nullopt;
        if (saved) {
            auto& lines = saved->value.lines;
            if (index < static_cast<int>(lines.size()) &&
                lines[static_cast<std::size_t>(index)].text == shown) {
                if (saved->value.editLine(index, text, translation) &&
                    edits.writeTranscriptRecord(saved->value, saved->transcript, saved->json)) {
                    engine_.services().logInfo(QStringLiteral("[record] one line edited"));
                    written = true;
                }
            } else {
                engine_.services().logWarning(
                    QStringLiteral("[record] line edit dropped: the record changed meanwhile"));
            }
        }
    }
    loadDocument();
    return written;
}

} // namespace corvela
