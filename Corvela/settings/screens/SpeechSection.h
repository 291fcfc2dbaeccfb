#pragma once

#include "async/MainTask.h"
#include "settings/screens/ChoiceRows.h"
#include "settings/screens/SettingsSection.h"

#include <QPointer>
#include <QStringList>

namespace corvela {

class ModelStore;

// The settings window's "语音识别 / Speech recognition" section: which on-device recognizer
// serves the current language, and the precise local recognizer's model size with its
// download, progress and removal through the program's model store. On a machine that may
// not run the precise recognizer, only the removal of sizes downloaded earlier. A finished
// download switches recognition to the precise recognizer when the size then chosen is
// installed. Main thread only.
class SpeechSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString recognizerTitle READ recognizerTitle NOTIFY textsChanged)
    Q_PROPERTY(QString recognizerText READ recognizerText NOTIFY stateChanged)
    // The precise recognizer may run here: the size picker and the download.
    Q_PROPERTY(bool preciseAllowed READ preciseAllowed NOTIFY stateChanged)
    // The sizes, each with its approximate size and a check mark once installed.
    Q_PROPERTY(corvela::ChoiceRows* sizes READ sizes CONSTANT)
    Q_PROPERTY(QString modelSize READ modelSize WRITE setModelSize NOTIFY stateChanged)
    Q_PROPERTY(int sizeIndex READ sizeIndex NOTIFY stateChanged)
    // The chosen size's row: "installed", "downloading" or "missing".
    Q_PROPERTY(QString sizeState READ sizeState NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY stateChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    // The sizes on disk, in ascending order, for the machine that may not run them.
    Q_PROPERTY(QStringList installedSizes READ installedSizes NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString preciseExplanation READ preciseExplanation NOTIFY textsChanged)
    Q_PROPERTY(QString sizeLabel READ sizeLabel NOTIFY textsChanged)
    Q_PROPERTY(QString installedText READ installedText NOTIFY textsChanged)
    Q_PROPERTY(QString missingText READ missingText NOTIFY textsChanged)
    Q_PROPERTY(QString downloadTitle READ downloadTitle NOTIFY textsChanged)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY textsChanged)
    Q_PROPERTY(QString wholeUtterance READ wholeUtterance NOTIFY textsChanged)
    Q_PROPERTY(QString tooSlow READ tooSlow NOTIFY textsChanged)

public:
    explicit SpeechSection(QObject* parent = nullptr);
    ~SpeechSection() override;

    QString recognizerTitle() const;
    QString recognizerText() const;
    bool preciseAllowed() const;
    ChoiceRows* sizes() { return &sizes_; }
    QString modelSize() const { return modelSize_; }
    // Stored; the running recognizer restarts with it only while it is the precise one.
    void setModelSize(const QString& size);
    int sizeIndex() const { return sizes_.indexOf(modelSize_); }
    QString sizeState() const;
    double progress() const;
    QString percentText() const;
    bool canDownload() const;
    QString lastError() const;
    QStringList installedSizes() const;

    QString title() const;
    QString preciseExplanation() const;
    QString sizeLabel() const;
    QString installedText() const;
    QString missingText() const;
    QString downloadTitle() const;
    QString removeTitle() const;
    QString wholeUtterance() const;
    QString tooSlow() const;
    // "已下载的模型 0.6B / Downloaded model 0.6B" in the interface language.
    Q_INVOKABLE QString downloadedText(const QString& size) const;

    // The chosen size's Download and Remove; Remove of a listed size on the slow machine.
    Q_INVOKABLE void download();
    Q_INVOKABLE void remove(const QString& size);
    // Stops the running download; what it had of its file goes.
    Q_INVOKABLE void cancelDownload();

    // The running download; for a test to wait on.
    const MainTask& downloadTask() const { return download_; }

signals:
    void stateChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override;

private:
    void showSizes();
    static QCoro::Task<> runDownload(QPointer<ModelStore> models, QPointer<Engine> controller,
                                     QString size);

    QPointer<ModelStore> models_;
    ChoiceRows sizes_;
    QString modelSize_;
    MainTask download_;
};

} // namespace corvela
