#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;
class Settings;

// What every section of the settings window shares: the controller it is made with, the
// stored settings its controls write at once, and its texts in the interface language. A
// section reads its values from the settings and follows them when they change elsewhere
// (another window, the sync folder); its texts follow a live switch of the interface
// language (textsChanged). Main thread only.
class SettingsSection : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)

public:
    explicit SettingsSection(QObject* parent = nullptr);
    ~SettingsSection() override;

    Engine* engine() const;
    // Once: the controller whose settings the section edits.
    void setEngine(Engine* engine);

signals:
    void engineChanged();
    // The interface language was switched: every text property reads anew.
    void textsChanged();

protected:
    // The controller's settings; null before the engine is given.
    Settings* settings() const;
    // The engine was given: the section reads its values.
    virtual void attached() {}
    // A stored value changed, by this section or elsewhere.
    virtual void settingChanged(const QString& key) { Q_UNUSED(key); }
    // The interface language was switched; textsChanged follows.
    virtual void retranslate() {}

private:
    QPointer<Engine> engine_;
};

} // namespace corvela
