#pragma once

#include "async/MainTask.h"
#include "knowledge/screens/VocabularyEntriesModel.h"
#include "languages/VocabularyViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The vocabulary editor for QML: the global list or one project's "词表.md" with its
// confirmed entries and suggestions, the entry editor's copy of its draft, the model's
// suggestions, the rewriting of saved records and the raw file's editor. The host sets the
// engine, the project, the scope and whether the view is embedded or has a locked scope; the
// view loads once they are all set. Every change goes through VocabularyViewModel, which
// stores it at once. Main thread only.
class VocabularyEditor : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // "project" or "global"; the pickers write them.
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY changed)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY changed)
    // Fixed by the host: hosted inside the main window, and the scope switch hidden.
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY changed)
    Q_PROPERTY(bool lockScope READ lockScope WRITE setLockScope NOTIFY changed)
    Q_PROPERTY(QStringList projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(QString navigationTitle READ navigationTitle NOTIFY changed)
    Q_PROPERTY(QString globalSegment READ globalSegment NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString confirmedHeader READ confirmedHeader NOTIFY changed)
    Q_PROPERTY(QString confirmedPlaceholder READ confirmedPlaceholder NOTIFY changed)
    Q_PROPERTY(QString suggestionsHeader READ suggestionsHeader NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY changed)
    Q_PROPERTY(corvela::VocabularyEntriesModel* confirmed READ confirmed CONSTANT)
    Q_PROPERTY(corvela::VocabularyEntriesModel* suggested READ suggested CONSTANT)
    // The entry editor: open while a draft is set; its fields edit the editor's own copy.
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY draftChanged)
    Q_PROPERTY(QString draftTitle READ draftTitle NOTIFY draftChanged)
    Q_PROPERTY(QString draftSaveTitle READ draftSaveTitle NOTIFY draftChanged)
    Q_PROPERTY(QString draftTerm READ draftTerm WRITE setDraftTerm NOTIFY draftChanged)
    Q_PROPERTY(QString draftAliases READ draftAliases WRITE setDraftAliases NOTIFY draftChanged)
    Q_PROPERTY(QString draftNote READ draftNote WRITE setDraftNote NOTIFY draftChanged)
    Q_PROPERTY(bool canSaveDraft READ canSaveDraft NOTIFY draftChanged)
    // A quit asks whether the draft typed into the entry editor may go.
    Q_PROPERTY(bool confirmDiscard READ confirmDiscard NOTIFY draftChanged)
    // The raw file's editor: open while a file is set.
    Q_PROPERTY(bool rawFileOpen READ rawFileOpen NOTIFY changed)
    Q_PROPERTY(QString rawFileName READ rawFileName NOTIFY changed)
    Q_PROPERTY(QString rawFileProject READ rawFileProject NOTIFY changed)

public:
    explicit VocabularyEditor(QObject* parent = nullptr);
    ~VocabularyEditor() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString scope() const;
    void setScope(const QString& scope);
    QString project() const;
    void setProject(const QString& project);
    bool embedded() const { return embedded_; }
    void setEmbedded(bool embedded);
    bool lockScope() const { return lockScope_; }
    void setLockScope(bool lockScope);

    QStringList projects() const;
    QString navigationTitle() const;
    QString globalSegment() const;
    QString explanation() const;
    QString confirmedHeader() const;
    QString confirmedPlaceholder() const;
    QString suggestionsHeader() const;
    QString status() const;
    bool working() const;
    bool aiAvailable() const;
    VocabularyEntriesModel* confirmed() const { return confirmed_.get(); }
    VocabularyEntriesModel* suggested() const { return suggested_.get(); }

    bool editorOpen() const { return draft_.has_value(); }
    QString draftTitle() const;
    QString draftSaveTitle() const;
    QString draftTerm() const;
    void setDraftTerm(const QString& term);
    QString draftAliases() const;
    void setDraftAliases(const QString& aliases);
    QString draftNote() const;
    void setDraftNote(const QString& note);
    bool canSaveDraft() const;
    // The draft differs from the entry as the editor opened it.
    bool draftUnsaved() const;
    bool confirmDiscard() const { return confirmDiscard_; }

    bool rawFileOpen() const;
    QString rawFileName() const;
    QString rawFileProject() const;

    VocabularyViewModel* model() const { return model_.get(); }

    // A fixed text of the view ("中文 / English") in the interface language; the QML hands in
    // engine.uiLang so that its binding follows a switch.
    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;
    // A row button's accessibility label: its Chinese and English format with the term.
    Q_INVOKABLE QString termLabel(const QString& zh, const QString& en, const QString& term,
                                  const QString& uiLang) const;

    Q_INVOKABLE void accept(const QString& term);
    Q_INVOKABLE void acceptAll();
    Q_INVOKABLE void dismiss(const QString& term);
    Q_INVOKABLE void remove(const QString& term);
    Q_INVOKABLE void edit(const QString& term);
    Q_INVOKABLE void add();
    // The entry editor's buttons.
    Q_INVOKABLE void saveDraft();
    Q_INVOKABLE void cancelDraft();
    // The quit's question: the draft goes and the quit goes on, or the user keeps typing.
    Q_INVOKABLE void discardDraft();
    Q_INVOKABLE void keepDraft();
    Q_INVOKABLE void extractTerms();
    Q_INVOKABLE void applyToRecords();
    Q_INVOKABLE void editAsText();
    // The raw file's editor closed.
    Q_INVOKABLE void closeRawFile();

    void classBegin() override {}
    // Every property the host sets is in: the view comes on screen.
    void componentComplete() override;

signals:
    void engineChanged();
    void changed();
    void projectsChanged();
    void draftChanged();

private:
    void build();
    void refresh();

    QPointer<Engine> engine_;
    bool complete_ = false;
    QString project_;
    VocabularyViewModel::Scope scope_ = VocabularyViewModel::Scope::Project;
    bool embedded_ = false;
    bool lockScope_ = false;
    std::unique_ptr<VocabularyViewModel> model_;
    std::unique_ptr<VocabularyEntriesModel> confirmed_;
    std::unique_ptr<VocabularyEntriesModel> suggested_;
    // The entry editor's copy of the model's draft.
    std::optional<VocabularyViewModel::Draft> draft_;
    bool confirmDiscard_ = false;
    // The quit waiting for the answer to confirmDiscard.
    std::function<void()> quitAfterDiscard_;
    MainTask extract_;
};

} // namespace corvela
