/*
 * Holds the state behind the vocabulary editor and turns user actions into edits of one text,
 * either the global list or a project's file. The text in `text_` is the only model: entry lists
 * are parsed from it on demand, and scope and project decide which text the host reads or stores.
 * Entry edits pass through `commit`, which applies a pure `Vocabulary` function to freshly read
 * text and saves the result if it differs. State changes are announced by the single signal
 * `changed`, so fields are set before it is emitted.
 */
#include "languages/VocabularyViewModel.h"

#include "languages/L10n.h"
#include "languages/Vocabulary.h"

#include <QRegularExpression>

#include <utility>

namespace corvela {

QString VocabularyViewModel::Draft::title() const {
    return L10n::text(original ? QStringLiteral("修改词 / Edit the term")
                               : QStringLiteral("添加词 / Add a term"));
}

QString VocabularyViewModel::Draft::saveTitle() const {
    return L10n::text(wasSuggestion ? QStringLiteral("采纳 / Accept")
                                    : QStringLiteral("保存 / Save"));
}

// Blanks alone do not count as a term, so a draft of "  " cannot be saved.
bool VocabularyViewModel::Draft::canSave() const {
    return !Vocabulary::trimBlanks(term).isEmpty();
}

VocabularyViewModel::VocabularyViewModel(VocabularyHost& host, QString project, Scope scope,
                                         bool embedded, bool lockScope, QObject* parent)
    : QObject(parent), host_(host), scope_(scope), project_(std::move(project)),
      embedded_(embedded), lockScope_(lockScope) {}

// None selects the global list at the host, so reads and saves that go through here follow the
// current scope.
std::optional<QString> VocabularyViewModel::scopeProject() const {
    return projectScope() ? std::optional<QString>(project_) : std::nullopt;
}

QList<Vocabulary::Entry> VocabularyViewModel::confirmedEntries() const {
    QList<Vocabulary::Entry> entries;
    for (const auto& entry : Vocabulary::parse(text_)) {
        if (!entry.suggested) {
            entries << entry;
        }
    }
    return entries;
}

QList<Vocabulary::Entry> VocabularyViewModel::suggestedEntries() const {
    QList<Vocabulary::Entry> entries;
    // The global list shows no suggestions, even if its text holds a suggestions section.
    if (!projectScope()) {
        return entries;
    }
    for (const auto& entry : Vocabulary::parse(text_)) {
        if (entry.suggested) {
            entries << entry;
        }
    }
    return entries;
}

QString VocabularyViewModel::navigationTitle() const {
    if (!embedded_) {
        return {};
    }
    if (!projectScope()) {
        return L10n::text(QStringLiteral("全局词表 / Global vocabulary"));
    }
    return L10n::pair(QStringLiteral("词表 · %@"), QStringLiteral("Vocabulary · %@"), {project_});
}

// The new scope must be stored before `reload`, which reads the text through `scopeProject`.
// Setting the same scope again does nothing and so keeps the status message.
void VocabularyViewModel::setScope(Scope scope) {
    if (scope != scope_) {
        scope_ = scope;
        reload();
    }
}

void VocabularyViewModel::setProject(const QString& project) {
    if (project != project_) {
        project_ = project;
        reload();
    }
}

// Unlike `reload`, this keeps the status and first replaces a project the host no longer lists
// with its target project, so the text read next belongs to an existing choice.
void VocabularyViewModel::load() {
    if (!host_.kbProjects().contains(project_)) {
        project_ = host_.targetProject();
    }
    text_ = host_.vocabularyText(scopeProject());
    // Only a notice about the project shown here is used up; one for another project stays
    // pending.
    if (const auto notice = host_.vocabularyNotice(); notice && notice->project == project_) {
        host_.clearVocabularyNotice();
    }
    emit changed();
}

void VocabularyViewModel::reload() {
    status_ = {};
    text_ = host_.vocabularyText(scopeProject());
    emit changed();
}

// The edit runs on the text as stored now, not on `text_`, so lines added since the last read,
// such as new suggestions, are not overwritten by an old copy.
void VocabularyViewModel::commit(const std::function<QString(const QString&)>& edit) {
    const QString stored = host_.vocabularyText(scopeProject());
    const QString text = edit(stored);
    // Both comparisons matter: if the edit changes nothing but the stored text has moved on from
    // `text_`, the view still refreshes, without a save.
    if (text == text_ && text == stored) {
        return;
    }
    text_ = text;
    if (text != stored) {
        host_.saveVocabulary(text, scopeProject());
    }
    emit changed();
}

void VocabularyViewModel::accept(const QString& term) {
    commit([&](const QString& text) { return Vocabulary::acceptSuggestion(term, text); });
}

void VocabularyViewModel::acceptAll() {
    commit([](const QString& text) { return Vocabulary::acceptAllSuggestions(text); });
}

void VocabularyViewModel::dismiss(const QString& term) {
    // Suggestions are listed only in project scope, hence the fixed `withTemplate`; `remove` below
    // also serves the global list, which gets no template.
    commit([&](const QString& text) { return Vocabulary::remove(term, true, text, true); });
}

void VocabularyViewModel::remove(const QString& term) {
    commit(
        [&](const QString& text) { return Vocabulary::remove(term, false, text, projectScope()); });
}

void VocabularyViewModel::edit(const Vocabulary::Entry& entry) {
    editing_ = draftForEntry(entry);
    emit changed();
}

void VocabularyViewModel::add() {
    editing_ = Draft{};
    emit changed();
}

void VocabularyViewModel::closeEditor() {
    editing_.reset();
    emit changed();
}

void VocabularyViewModel::saveDraft(const Draft& draft) {
    editing_.reset();
    const QString term = draft.term.trimmed();
    if (term.isEmpty()) {
        emit changed();
        return;
    }
    QStringList forms;
    // Forms may be separated by ASCII, full-width or enumeration commas. With the term "Qt", the
    // input "cute, QT、Q t" gives "cute" and "Q t": "QT" equals the term when case is ignored and
    // is dropped.
    for (const QString& piece :
         draft.aliases.split(QRegularExpression(QStringLiteral("[,，、]")), Qt::SkipEmptyParts)) {
        const QString form = Vocabulary::trimBlanks(piece);
        if (!form.isEmpty() && form.toLower() != term.toLower()) {
            forms << form;
        }
    }
    const QString noteText = draft.note.trimmed();
    const std::optional<QString> note = noteText.isEmpty() ? std::nullopt : std::optional(noteText);
    // The editor was closed above, so a refusal puts the draft back and the user's input is kept.
    if (!Vocabulary::canWrite(term, forms, note)) {
        // The file has no escaping: such a line would read back as another entry.
        editing_ = draft;
        setStatus(Wording::of(QStringLiteral(
            "词和误写里不能有 |、=、｜、# 或换行 / A term or misheard form cannot hold |, =, ｜, # "
            "or a line break")));
        emit changed();
        return;
    }
    // Passing the original term lets a renamed entry replace its old line instead of adding a
    // second one.
    commit([&](const QString& text) {
        return Vocabulary::upsert(term, forms, note, draft.original, text, projectScope());
    });
    // `commit` returns without a signal when nothing changed, yet the closed editor still has to
    // be announced.
    emit changed();
}

// The view model may be destroyed or switched to another project while the host works. `self`
// detects the first, and after the wait no member is touched before it is checked; `requested`
// detects the second.
QCoro::Task<> VocabularyViewModel::extractTerms() {
    QPointer<VocabularyViewModel> self(this);
    working_ = true;
    setStatus(Wording::of(QStringLiteral(
        "AI 正在读本项目最近的记录… / AI is reading this project's recent records…")));
    const QString requested = project_;
    VocabularyHost& host = host_;
    const std::optional<int> count = co_await host.suggestVocabulary(requested);
    if (!self) {
        co_return;
    }
    working_ = false;
    // After a switch, `text_` already holds the other project's text and needs no refresh from
    // this result.
    if (project_ == requested) {
        text_ = host_.vocabularyText(scopeProject());
    }
    // The outcome is reported in the status below, so the host's notice is not needed as well.
    host_.clearVocabularyNotice();
    if (!count) {
        setStatus(
            Wording::of(QStringLiteral("提取失败：需要可用的 AI（本机模型或 API）/ failed: needs a "
                                       "working AI engine (the on-device model or an API)")));
    } else if (*count > 0) {
        setStatus(Wording::pair(
            QStringLiteral("AI 补充了 %@ 条建议，在上面逐条采纳或忽略"),
            *count == 1 ? QStringLiteral("AI added %@ suggestion; accept or dismiss it above")
                        : QStringLiteral("AI added %@ suggestions; accept or dismiss them above"),
            {QString::number(*count)}));
    } else {
        setStatus(
            Wording::of(QStringLiteral("没有新的建议（记录太少，或值得收的词都已在表里）/ nothing "
                                       "new (too few records, or the terms are already listed)")));
    }
}

void VocabularyViewModel::applyToRecords() {
    const int changedFiles = host_.applyVocabularyToRecords(project_);
    setStatus(Wording::pair(QStringLiteral("已修正：%@ 个文件有改动"),
                            changedFiles == 1 ? QStringLiteral("Applied: %@ file changed")
                                              : QStringLiteral("Applied: %@ files changed"),
                            {QString::number(changedFiles)}));
}

void VocabularyViewModel::editAsText() {
    // The file must exist before the search below can find it; if the host does not list it,
    // `rawFile_` stays empty.
    host_.createVocabularyFile(project_);
    rawFile_.reset();
    for (const auto& file : host_.kbFiles()) {
        if (file.project == project_ && file.name == QStringLiteral("词表.md")) {
            rawFile_ = RawFile{file};
            break;
        }
    }
    emit changed();
}

void VocabularyViewModel::closeRawFile() {
    rawFile_.reset();
    // The file may have been edited as text meanwhile, so the copy held here is read anew.
    text_ = host_.vocabularyText(scopeProject());
    emit changed();
}

VocabularyViewModel::Draft VocabularyViewModel::draftForEntry(const Vocabulary::Entry& entry) {
    Draft draft;
    draft.original = entry.term;
    draft.wasSuggestion = entry.suggested;
    draft.term = entry.term;
    // `saveDraft` splits at these commas again; a form holding a comma cannot be written, so the
    // round trip keeps the forms apart.
    draft.aliases = entry.aliases.join(QStringLiteral(", "));
    draft.note = entry.note.value_or(QString());
    return draft;
}

// An unknown project size shows as "…": 12 global terms and an uncounted project "Demo" give
// "Global 12 · Demo: …". Both wordings take the values in the same order.
QString VocabularyViewModel::rowCounts(VocabularyHost& host, const QString& project) {
    const auto size = host.vocabularySize(project);
    return L10n::pair(QStringLiteral("全局 %@ 个词 · 「%@」%@ 个词"),
                      QStringLiteral("Global %@ · %@: %@"),
                      {QString::number(host.globalVocabulary().size()), project,
                       size ? QString::number(size->terms) : QStringLiteral("…")});
}

std::optional<QString> VocabularyViewModel::rowBadge(VocabularyHost& host, const QString& project) {
    const auto size = host.vocabularySize(project);
    // No badge appears while the count is unknown or when it is zero.
    if (!size || size->suggested < 1) {
        return std::nullopt;
    }
    return L10n::pair(QStringLiteral("%@ 条 AI 建议"),
                      size->suggested == 1 ? QStringLiteral("%@ AI suggestion")
                                           : QStringLiteral("%@ AI suggestions"),
                      {QString::number(size->suggested)});
}

// Emits `changed` itself, so callers set their other fields first and need no further signal.
void VocabularyViewModel::setStatus(const Wording& status) {
    status_ = status;
    emit changed();
}

} // namespace corvela
