#pragma once

#include "async/MainTask.h"
#include "settings/screens/SettingsSection.h"

#include <QPointer>

namespace corvela {

class ModelStore;

// The settings window's "说话人识别 / Speaker identification" section: live speaker
// identification on or off, and the speaker model it needs, downloaded, upgraded to the one
// that tells eight people apart, or removed, through the program's model store. The switch
// shows on only while a model is installed; the stored choice keeps its value meanwhile.
// Every change of the choice and every model action tells the controller's speaker part.
// Main thread only.
class SpeakerSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool speakerId READ speakerId WRITE setSpeakerId NOTIFY stateChanged)
    Q_PROPERTY(bool toggleEnabled READ toggleEnabled NOTIFY stateChanged)
    // The model row's state: "downloading", "upgrade", "installed" or "missing".
    Q_PROPERTY(QString modelState READ modelState NOTIFY stateChanged)
    // The running speaker download's fraction, 0 to 1.
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY stateChanged)
    // No download of any model runs: the Download buttons may start one.
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY stateChanged)
    Q_PROPERTY(QString modelText READ modelText NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY textsChanged)
    Q_PROPERTY(QString downloadTitle READ downloadTitle NOTIFY textsChanged)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY textsChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY textsChanged)

public:
    explicit SpeakerSection(QObject* parent = nullptr);
    ~SpeakerSection() override;

    // What the switch shows: the stored choice while a model is installed, else off.
    bool speakerId() const;
    void setSpeakerId(bool on);
    bool toggleEnabled() const;
    QString modelState() const;
    double progress() const;
    QString percentText() const;
    bool canDownload() const;
    QString modelText() const;

    QString title() const;
    QString toggleLabel() const;
    QString downloadTitle() const;
    QString removeTitle() const;
    QString explanation() const;

    // The model row's buttons. Download turns identification on once a model is installed;
    // the upgrade leaves the choice alone.
    Q_INVOKABLE void download();
    Q_INVOKABLE void upgrade();
    Q_INVOKABLE void remove();
    // Stops the running download or upgrade; what it had of its files goes.
    Q_INVOKABLE void cancelDownload();

    // The running download action; for a test to wait on.
    const MainTask& downloadTask() const { return download_; }

    // A fraction as the row shows it: whole percent cut toward zero.
    static QString percentOf(double fraction);

signals:
    void stateChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override;

private:
    void startDownload(bool turnOn);
    static QCoro::Task<> runDownload(QPointer<ModelStore> models, QPointer<Engine> controller,
                                     QPointer<Settings> stored, bool turnOn);
    // The model's size in MB, as the row's texts give it.
    int sizeMB() const;

    QPointer<ModelStore> models_;
    bool stored_ = true;
    MainTask download_;
};

} // namespace corvela
