#pragma once

#include "languages/screens/LanguageChoices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The caption overlay's pickers: the recognizer switch, the language to recognize (the
// current recognizer's languages, the current one always among them, a long list's rest in
// "more languages") and the translation target (the backend's targets, the stored one always
// among them). A source pick goes to the controller, which restarts a running recognizer in
// the new language and keeps the old one when that start fails; a target pick is stored in
// "targetLanguage". The lists follow every change made elsewhere. Main thread only.
class OverlayPickers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // Whether the wide toolbar has the recognizer switch: an on-device chat model can answer,
    // or the demo runs. Decided once, when the controller is set.
    Q_PROPERTY(bool showEngineSwitch READ showEngineSwitch NOTIFY engineChanged)
    // The stored name of the recognizer in use ("apple", "qwen", "basic"): the switch's
    // selection, none for a recognizer it does not offer.
    Q_PROPERTY(QString engineName READ engineName NOTIFY changed)
    // The chosen entries' codes: empty for automatic detection.
    Q_PROPERTY(QString sourceCode READ sourceCode NOTIFY changed)
    Q_PROPERTY(QString targetCode READ targetCode NOTIFY changed)
    Q_PROPERTY(corvela::LanguageEntries* sourceMain READ sourceMain CONSTANT)
    Q_PROPERTY(corvela::LanguageEntries* sourceMore READ sourceMore CONSTANT)
    Q_PROPERTY(corvela::LanguageEntries* targets READ targets CONSTANT)
    // While the language group shows, every change of the stored target applies the AI
    // settings again; the value found when it comes on screen does not.
    Q_PROPERTY(bool groupShown READ groupShown WRITE setGroupShown NOTIFY groupShownChanged)
    // The texts, in the interface language.
    Q_PROPERTY(QString whisperText READ whisperText NOTIFY changed)
    Q_PROPERTY(QString preciseText READ preciseText NOTIFY changed)
    Q_PROPERTY(QString engineHelp READ engineHelp NOTIFY changed)
    Q_PROPERTY(QString engineTitle READ engineTitle NOTIFY changed)
    Q_PROPERTY(QString sourceHelp READ sourceHelp NOTIFY changed)
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY changed)
    Q_PROPERTY(QString targetHelp READ targetHelp NOTIFY changed)
    Q_PROPERTY(QString targetTitle READ targetTitle NOTIFY changed)

public:
    explicit OverlayPickers(QObject* parent = nullptr);
    ~OverlayPickers() override;

    Engine* engine() const;
    // Once: the controller whose recognizer and languages the pickers show and set.
    void setEngine(Engine* engine);

    bool showEngineSwitch() const { return showEngineSwitch_; }
    QString engineName() const;
    QString sourceCode() const { return choices_.sourceCode(); }
    QString targetCode() const { return choices_.targetCode(); }
    LanguageEntries* sourceMain() { return choices_.sourceMain(); }
    LanguageEntries* sourceMore() { return choices_.sourceMore(); }
    LanguageEntries* targets() { return choices_.targets(); }
    bool groupShown() const { return groupShown_; }
    void setGroupShown(bool shown);

    QString whisperText() const;
    QString preciseText() const;
    QString engineHelp() const;
    QString engineTitle() const;
    QString sourceHelp() const;
    QString sourceTitle() const;
    QString targetHelp() const;
    QString targetTitle() const;

    // A segment or menu row of the switch: "apple" or "qwen". The controller may refuse the
    // precise model; the switch then shows the recognizer still in use.
    Q_INVOKABLE void pickEngine(const QString& name);
    // A language picked in a source menu (main list or more languages).
    Q_INVOKABLE void pickSource(const QString& code);
    // A language picked in a target menu: stored as "targetLanguage".
    Q_INVOKABLE void pickTarget(const QString& code);

signals:
    void engineChanged();
    void changed();
    void groupShownChanged();

private:
    void update();
    void targetStored();

    QPointer<Engine> engine_;
    bool showEngineSwitch_ = false;
    bool groupShown_ = false;
    LanguageChoices choices_;
};

} // namespace corvela
