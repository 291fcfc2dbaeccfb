#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The workspace's frame around its two panels, the live notes and the live questions: the
// selected tab, which belongs to the controller so that the dock and the workspace window
// show the same one and it survives either closing, and the texts of the tab bar and of the
// dock's controls in the interface language. Main thread only.
class Workspace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The selected tab: 0 notes, 1 questions.
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    // The panel shown: the questions for tab 1, the notes for any other value.
    Q_PROPERTY(bool questionsShown READ questionsShown NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles NOTIFY languageChanged)
    // The dock's positions in the order the menu offers them, and their titles.
    Q_PROPERTY(QStringList modes READ modes CONSTANT)
    Q_PROPERTY(QStringList modeTitles READ modeTitles NOTIFY languageChanged)
    Q_PROPERTY(QString modeMenuTitle READ modeMenuTitle NOTIFY languageChanged)
    Q_PROPERTY(QString modeMenuHelp READ modeMenuHelp NOTIFY languageChanged)
    Q_PROPERTY(QString popOutName READ popOutName NOTIFY languageChanged)
    Q_PROPERTY(QString popOutHelp READ popOutHelp NOTIFY languageChanged)
    Q_PROPERTY(QString collapseName READ collapseName NOTIFY languageChanged)
    Q_PROPERTY(QString collapseHelp READ collapseHelp NOTIFY languageChanged)

public:
    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    Engine* engine() const;
    // Once: the controller whose tab the frame shows.
    void setEngine(Engine* engine);

    int tab() const;
    void setTab(int tab);
    bool questionsShown() const { return tab() == 1; }

    QStringList tabTitles() const;
    QStringList modes() const;
    QStringList modeTitles() const;
    QString modeMenuTitle() const;
    QString modeMenuHelp() const;
    QString popOutName() const;
    QString popOutHelp() const;
    QString collapseName() const;
    QString collapseHelp() const;

    // A link clicked in the notes: a time link shows the lines spoken then (the controller's
    // quote), a web or mail link goes to the desktop, and any other is not followed.
    Q_INVOKABLE void openLink(const QString& link);

    // The icon of the dock-position menu for `mode`: "dock-free", "dock-bottom", "dock-right",
    // and "dock-left" for any other text.
    Q_INVOKABLE static QString modeIcon(const QString& mode);

signals:
    void engineChanged();
    void tabChanged();
    void languageChanged();

private:
    QPointer<Engine> engine_;
};

} // namespace corvela
