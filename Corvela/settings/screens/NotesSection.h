#pragma once

#include "async/MainTask.h"
#include "settings/screens/SettingsSection.h"

#include <QPointer>
#include <QUrl>

namespace corvela {

class ModelStore;

// The settings window's "笔记与问题 / Notes & questions" section: the low-power pace, the
// notes and questions the language model makes during a meeting and how questions are
// answered; the on-device search model with its download and removal, after which search is
// wired again; the provider's embedding model; and where the knowledge base lives: whether
// records and keys go through the sync folder, which folder that is, and where the open
// knowledge base is now. Each switch is stored at once; those the running controller follows
// are applied to it. Main thread only.
class NotesSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY stateChanged)
    Q_PROPERTY(QString aiNotReadyText READ aiNotReadyText NOTIFY stateChanged)
    Q_PROPERTY(bool apiAvailable READ apiAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool lowPower READ lowPower WRITE setLowPower NOTIFY stateChanged)
    Q_PROPERTY(bool notesEnabled READ notesEnabled WRITE setNotesEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool qaEnabled READ qaEnabled WRITE setQaEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool qaAutoAnswer READ qaAutoAnswer WRITE setQaAutoAnswer NOTIFY stateChanged)
    Q_PROPERTY(bool qaGeneralFallback READ qaGeneralFallback WRITE setQaGeneralFallback NOTIFY
                   stateChanged)
    Q_PROPERTY(bool qaAgent READ qaAgent WRITE setQaAgent NOTIFY stateChanged)
    Q_PROPERTY(QString agentExplanation READ agentExplanation NOTIFY stateChanged)
    // The search model's row: "downloading", "installed" or "missing".
    Q_PROPERTY(QString searchState READ searchState NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY stateChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY stateChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY stateChanged)
    // Vectors still to compute, and their line; no row when there are none.
    Q_PROPERTY(bool vectorsWaiting READ vectorsWaiting NOTIFY stateChanged)
    Q_PROPERTY(double vectorFraction READ vectorFraction NOTIFY stateChanged)
    Q_PROPERTY(QString vectorText READ vectorText NOTIFY stateChanged)
    Q_PROPERTY(
        QString embeddingModel READ embeddingModel WRITE setEmbeddingModel NOTIFY stateChanged)
    Q_PROPERTY(bool syncEnabled READ syncEnabled WRITE setSyncEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString syncFolder READ syncFolder NOTIFY stateChanged)
    Q_PROPERTY(QString storedInText READ storedInText NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString lowPowerLabel READ lowPowerLabel NOTIFY textsChanged)
    Q_PROPERTY(QString notesLabel READ notesLabel NOTIFY textsChanged)
    Q_PROPERTY(QString qaLabel READ qaLabel NOTIFY textsChanged)
    Q_PROPERTY(QString autoAnswerLabel READ autoAnswerLabel NOTIFY textsChanged)
    Q_PROPERTY(QString fallbackLabel READ fallbackLabel NOTIFY textsChanged)
    Q_PROPERTY(QString agentLabel READ agentLabel NOTIFY textsChanged)
    Q_PROPERTY(QString downloadTitle READ downloadTitle NOTIFY textsChanged)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY textsChanged)
    Q_PROPERTY(QString embeddingPlaceholder READ embeddingPlaceholder NOTIFY textsChanged)
    Q_PROPERTY(QString syncLabel READ syncLabel NOTIFY textsChanged)
    Q_PROPERTY(QString syncFolderLabel READ syncFolderLabel NOTIFY textsChanged)
    Q_PROPERTY(QString chooseFolderTitle READ chooseFolderTitle NOTIFY textsChanged)
    Q_PROPERTY(QString storedInLabel READ storedInLabel NOTIFY textsChanged)
    Q_PROPERTY(QString retrievalExplanation READ retrievalExplanation NOTIFY textsChanged)

public:
    explicit NotesSection(QObject* parent = nullptr);
    ~NotesSection() override;

    bool aiAvailable() const;
    QString aiNotReadyText() const;
    bool apiAvailable() const;
    bool lowPower() const;
    void setLowPower(bool on);
    bool notesEnabled() const;
    void setNotesEnabled(bool on);
    bool qaEnabled() const;
    void setQaEnabled(bool on);
    bool qaAutoAnswer() const;
    void setQaAutoAnswer(bool on);
    bool qaGeneralFallback() const;
    void setQaGeneralFallback(bool on);
    bool qaAgent() const;
    void setQaAgent(bool on);
    QString agentExplanation() const;
    QString searchState() const;
    double progress() const;
    QString percentText() const;
    bool canDownload() const;
    QString searchText() const;
    bool vectorsWaiting() const;
    double vectorFraction() const;
    QString vectorText() const;
    QString embeddingModel() const;
    // Stored as typed; applied only on submitEmbeddingModel.
    void setEmbeddingModel(const QString& model);
    bool syncEnabled() const;
    // Read at the next start only.
    void setSyncEnabled(bool on);
    QString syncFolder() const;
    QString storedInText() const;

    QString title() const;
    QString lowPowerLabel() const;
    QString notesLabel() const;
    QString qaLabel() const;
    QString autoAnswerLabel() const;
    QString fallbackLabel() const;
    QString agentLabel() const;
    QString downloadTitle() const;
    QString removeTitle() const;
    QString embeddingPlaceholder() const;
    QString syncLabel() const;
    QString syncFolderLabel() const;
    QString chooseFolderTitle() const;
    QString storedInLabel() const;
    QString retrievalExplanation() const;

    // Return in the embedding model's field.
    Q_INVOKABLE void submitEmbeddingModel();
    // The sync folder chosen by the user; read at the next start.
    Q_INVOKABLE void chooseSyncFolder(const QUrl& folder);
    // The search model's Download and Remove; each wires search again afterwards.
    Q_INVOKABLE void downloadSearchModel();
    Q_INVOKABLE void removeSearchModel();
    // Stops the search model's download; what it had of the file goes.
    Q_INVOKABLE void cancelSearchDownload();

    // The running download; for a test to wait on.
    const MainTask& downloadTask() const { return download_; }

signals:
    void stateChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override;

private:
    // The knowledge base learns where vectors are shared, and computes them with the model
    // when it is present, or lets the model go and lists its documents again.
    static void rewireSearch(Engine& engine);
    static QCoro::Task<> runDownload(QPointer<ModelStore> models, QPointer<Engine> controller);
    bool flag(const char* key, bool fallback = true) const;
    void store(const char* key, bool on);

    QPointer<ModelStore> models_;
    MainTask download_;
};

} // namespace corvela
