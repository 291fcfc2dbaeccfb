#pragma once

#include "languages/screens/LanguageChoices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The start screen's two language pills: the language to recognize, from the current
// recognizer's list (the chosen language always among them, the rest of a long list in a
// "more" submenu), and the translation target or no translation. Picking writes straight to
// the controller and the settings; the pills follow every change made elsewhere (the
// overlay, the settings, a shortcut) and the catalog's new lists. Main thread only.
class LanguagePills : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The current source; empty for automatic detection.
    Q_PROPERTY(QString sourceCode READ sourceCode NOTIFY changed)
    Q_PROPERTY(QString sourceShort READ sourceShort NOTIFY changed)
    Q_PROPERTY(bool sourceLargeFlag READ sourceLargeFlag NOTIFY changed)
    // Translation is on; the current target ("" while off) and its face.
    Q_PROPERTY(bool translating READ translating NOTIFY changed)
    Q_PROPERTY(QString targetCode READ targetCode NOTIFY changed)
    Q_PROPERTY(QString targetShort READ targetShort NOTIFY changed)
    Q_PROPERTY(bool targetLargeFlag READ targetLargeFlag NOTIFY changed)
    Q_PROPERTY(corvela::LanguageEntries* sourceMain READ sourceMain CONSTANT)
    Q_PROPERTY(corvela::LanguageEntries* sourceMore READ sourceMore CONSTANT)
    Q_PROPERTY(corvela::LanguageEntries* targets READ targets CONSTANT)

public:
    // The target menu's tag for no translation.
    static constexpr QLatin1StringView kNoTranslation{"-"};

    explicit LanguagePills(QObject* parent = nullptr);
    ~LanguagePills() override;

    Engine* engine() const;
    // Once: the controller whose languages the pills show and set.
    void setEngine(Engine* engine);

    QString sourceCode() const { return choices_.sourceCode(); }
    QString sourceShort() const;
    bool sourceLargeFlag() const { return largeFlag(choices_.sourceCode()); }
    bool translating() const;
    QString targetCode() const { return translating() ? choices_.targetCode() : QString(); }
    QString targetShort() const;
    bool targetLargeFlag() const { return translating() && largeFlag(choices_.targetCode()); }
    LanguageEntries* sourceMain() { return choices_.sourceMain(); }
    LanguageEntries* sourceMore() { return choices_.sourceMore(); }
    LanguageEntries* targets() { return choices_.targets(); }

    // A language picked in the source menu: stored, and recognition restarts in it.
    Q_INVOKABLE void pickSource(const QString& code);
    // A target picked: "-" turns translation off and keeps the stored target; a language is
    // stored as the target and turns translation on with it.
    Q_INVOKABLE void pickTarget(const QString& code);

    // The large flag shows for automatic detection (a globe) and for a language whose
    // region has a flag image; any other language shows a small globe before its code.
    static bool largeFlag(const QString& code);

signals:
    void engineChanged();
    void changed();

private:
    // The lists, the current languages and the texts, read again.
    void update();

    QPointer<Engine> engine_;
    LanguageChoices choices_;
};

} // namespace corvela
