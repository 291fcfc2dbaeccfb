#pragma once

#include "languages/VocabularyHost.h"
#include "languages/Wording.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvela {

// The state and actions of the vocabulary editor: the global list or one project's
// "词表.md", its confirmed entries and suggestions, the entry editor's draft, the language
// model's suggestions and the rewriting of saved records. Every change is a new text made
// with the Vocabulary operations and stored at once through the host. Main thread only; the
// host must outlive the model.
class VocabularyViewModel : public QObject {
    Q_OBJECT

public:
    enum class Scope { Project, Global };

    // The entry editor's copy of one entry.
    struct Draft {
        QUuid id = QUuid::createUuid();
        std::optional<QString> original; // the term being edited; none for a new entry
        bool wasSuggestion = false;
        QString term;
        QString aliases; // separated by ",", "，" or "、"
        QString note;

        // "修改词 / Edit the term" or "添加词 / Add a term", in the interface language.
        QString title() const;
        // "采纳 / Accept" for a suggestion, else "保存 / Save".
        QString saveTitle() const;
        // The term holds more than spaces and tabs.
        bool canSave() const;
    };

    struct RawFile {
        VocabularyHost::File file;
        QString id() const { return file.project + u'/' + file.name; }
    };

    VocabularyViewModel(VocabularyHost& host, QString project, Scope scope, bool embedded,
                        bool lockScope, QObject* parent = nullptr);

    Scope scope() const { return scope_; }
    const QString& project() const { return project_; }
    const QString& text() const { return text_; }
    const std::optional<Draft>& editing() const { return editing_; }
    bool working() const { return working_; }
    // The last operation's news, in the interface language at the call.
    QString status() const { return status_.text(); }
    const std::optional<RawFile>& rawFile() const { return rawFile_; }
    bool embedded() const { return embedded_; }
    bool lockScope() const { return lockScope_; }

    // None in global scope, else the project.
    std::optional<QString> scopeProject() const;
    QList<Vocabulary::Entry> confirmedEntries() const;
    QList<Vocabulary::Entry> suggestedEntries() const;
    // The embedded page's title; empty for a sheet.
    QString navigationTitle() const;

    // The picker's changes; each reloads when the value changes.
    void setScope(Scope scope);
    void setProject(const QString& project);

    // When the view comes on screen: falls back to the target project, reads the text and
    // consumes the host's notice for this project.
    void load();
    void reload();
    // Applies `edit` to the list as it is stored now, not to the copy shown (find and
    // replace, the suggestions after a meeting, the raw editor or a sync may have written it
    // meanwhile), and stores the result unless nothing changed.
    void commit(const std::function<QString(const QString&)>& edit);

    void accept(const QString& term);
    void acceptAll();
    void dismiss(const QString& term);
    void remove(const QString& term);
    void edit(const Vocabulary::Entry& entry);
    void add();
    void closeEditor();
    // The entry editor's save action; an empty term saves nothing.
    void saveDraft(const Draft& draft);
    QCoro::Task<> extractTerms();
    void applyToRecords();
    void editAsText();
    // The raw editor closed: shows what was typed there.
    void closeRawFile();

    static Draft draftForEntry(const Vocabulary::Entry& entry);

    // The vocabulary row of the start screen: the counts line ("…" while the project's size is
    // not known) and the suggestions badge when there is at least one suggestion.
    static QString rowCounts(VocabularyHost& host, const QString& project);
    static std::optional<QString> rowBadge(VocabularyHost& host, const QString& project);

signals:
    void changed();

private:
    bool projectScope() const { return scope_ == Scope::Project; }
    void setStatus(const Wording& status);

    VocabularyHost& host_;
    Scope scope_;
    QString project_;
    QString text_;
    std::optional<Draft> editing_;
    bool working_ = false;
    Wording status_;
    std::optional<RawFile> rawFile_;
    const bool embedded_;
    const bool lockScope_;
};

} // namespace corvela
