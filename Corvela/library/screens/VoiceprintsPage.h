#pragma once

#include "library/screens/VoiceListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The voiceprints page of the main window: the offer to remember a named speaker's voice
// (the setting "voiceprints"), the voiceprint model's state with its download or removal,
// the count with "Forget all…", the remembered voices with their rename and forget actions,
// and the rename and forget-all dialogs. Every change goes through the controller and the
// shared model store. Main thread only.
class VoiceprintsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::VoiceListModel* voices READ voices NOTIFY engineChanged)
    Q_PROPERTY(bool offerVoices READ offerVoices WRITE setOfferVoices NOTIFY offerVoicesChanged)
    // "installed", "downloading" or "missing".
    Q_PROPERTY(QString modelState READ modelState NOTIFY modelChanged)
    Q_PROPERTY(double progress READ progress NOTIFY modelChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY modelChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY modelChanged)
    Q_PROPERTY(QString missingText READ missingText NOTIFY modelChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(bool canForgetAll READ canForgetAll NOTIFY countChanged)
    Q_PROPERTY(bool confirmForgetAll READ confirmForgetAll NOTIFY dialogsChanged)
    Q_PROPERTY(QString renamingVoice READ renamingVoice NOTIFY dialogsChanged)
    Q_PROPERTY(
        QString renameVoiceText READ renameVoiceText WRITE setRenameVoiceText NOTIFY dialogsChanged)

public:
    explicit VoiceprintsPage(QObject* parent = nullptr);
    ~VoiceprintsPage() override;

    Engine* engine() const { return engine_; }
    // Once: the controller the page shows.
    void setEngine(Engine* engine);
    VoiceListModel* voices() const { return voices_.get(); }

    bool offerVoices() const;
    void setOfferVoices(bool on);
    QString modelState() const;
    double progress() const;
    QString percentText() const;
    bool canDownload() const;
    QString missingText() const;

    // A fixed text ("中文 / English") in the interface language; the QML hands in
    // engine.uiLang so that its binding follows a switch.
    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;
    QString countText() const;
    bool canForgetAll() const;
    bool confirmForgetAll() const { return confirmForgetAll_; }
    QString renamingVoice() const { return renamingVoice_.value_or(QString()); }
    QString renameVoiceText() const { return renameVoiceText_; }
    void setRenameVoiceText(const QString& text);

    Q_INVOKABLE void downloadModel();
    Q_INVOKABLE void removeModel();
    Q_INVOKABLE void beginRename(int row);
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void forget(int row);
    Q_INVOKABLE void beginForgetAll();
    Q_INVOKABLE void forgetAll();
    Q_INVOKABLE void cancelForgetAll();

    // The download's percentage: the share times 100, the fraction dropped.
    [[nodiscard]] static QString percent(double share);

signals:
    void engineChanged();
    void offerVoicesChanged();
    void modelChanged();
    void countChanged();
    void dialogsChanged();

private:
    Engine* engine_ = nullptr;
    std::unique_ptr<VoiceListModel> voices_;
    bool confirmForgetAll_ = false;
    std::optional<QString> renamingVoice_;
    QString renameVoiceText_;
};

} // namespace corvela
