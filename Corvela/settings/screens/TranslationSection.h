#pragma once

#include "settings/screens/ChoiceRows.h"
#include "settings/screens/SettingsSection.h"

namespace corvela {

// The settings window's "翻译 / Translation" section: which translator translates live
// lines, on-device translation or the language model, and the language they go into. The
// target list is the chosen backend's; the stored target always has an option, and the
// option shown is the one serving it. A new target is applied to the controller at once;
// the backend is read by the controller each time it translates. Main thread only.
class TranslationSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::ChoiceRows* backends READ backends CONSTANT)
    Q_PROPERTY(QString backend READ backend WRITE setBackend NOTIFY stateChanged)
    Q_PROPERTY(int backendIndex READ backendIndex NOTIFY stateChanged)
    // The target languages by code, each with its flag.
    Q_PROPERTY(corvela::ChoiceRows* targets READ targets CONSTANT)
    // The option shown as chosen: the one serving the stored target.
    Q_PROPERTY(QString shownTarget READ shownTarget NOTIFY stateChanged)
    Q_PROPERTY(QString shownTargetName READ shownTargetName NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString backendLabel READ backendLabel NOTIFY textsChanged)
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY textsChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY textsChanged)

public:
    explicit TranslationSection(QObject* parent = nullptr);
    ~TranslationSection() override;

    ChoiceRows* backends() { return &backends_; }
    QString backend() const { return backend_; }
    void setBackend(const QString& backend);
    int backendIndex() const { return backends_.indexOf(backend_); }
    ChoiceRows* targets() { return &targets_; }
    QString shownTarget() const { return shownTarget_; }
    QString shownTargetName() const;
    // A picked option: its code is stored as the target.
    Q_INVOKABLE void pickTarget(const QString& code);

    QString title() const;
    QString backendLabel() const;
    QString targetLabel() const;
    QString explanation() const;

signals:
    void stateChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override;

private:
    void showBackends();
    void showTargets();

    ChoiceRows backends_;
    ChoiceRows targets_;
    QString backend_;
    QString shownTarget_;
};

} // namespace corvela
