#pragma once

#include "async/MainTask.h"
#include "session/readiness/Readiness.h"
#include "start/screens/ReadinessRows.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The start screen's readiness pad: the pre-start checklist of the controller as a one-line
// summary that opens into every item, the items that keep the session from starting while it
// is closed, and their fix buttons. The start screen's QML makes it with the controller; it
// checks the list when it is given the controller, whenever the checklist's inputs change and
// when the application comes forward. A fix of setupAI asks the screen for the AI setup;
// every other fix runs in a task of its own (several may run at once), the checklist marking
// its item working meanwhile. Main thread only.
class ReadinessPad : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The pad shows every item.
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    // The summary line in the interface language, and its mark: "", "attention" or "ready".
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QString mark READ mark NOTIFY summaryChanged)
    // The checklist has items (before the first check it has none and shows no chevron).
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY summaryChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // The running model download's fraction, 0 to 1; -1 while none reports one.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // A fix task is under way.
    Q_PROPERTY(bool fixing READ fixing NOTIFY fixingChanged)
    Q_PROPERTY(corvela::ReadinessRows* rows READ rows CONSTANT)

public:
    struct Summary {
        QString mark;
        QString text;
        bool operator==(const Summary&) const = default;
    };

    explicit ReadinessPad(QObject* parent = nullptr);
    ~ReadinessPad() override;

    Engine* engine() const;
    // Once: the controller whose checklist the pad shows. Checks it at once.
    void setEngine(Engine* engine);

    bool isOpen() const { return open_; }
    void setOpen(bool open);
    Q_INVOKABLE void toggle() { setOpen(!open_); }

    QString summary() const { return summary_.text; }
    QString mark() const { return summary_.mark; }
    bool hasItems() const;
    bool checking() const;
    double progress() const;
    bool fixing() const { return fixesRunning_ > 0; }
    ReadinessRows* rows() { return &rows_; }

    // Checks the list again with the controller's inputs now.
    Q_INVOKABLE void refresh();
    // The fix button of a row: `fix` is a Readiness::Fix; any other value does nothing.
    Q_INVOKABLE void perform(int fix);

    // The summary line of `items`: "Checking…" while there are none, the number of items to
    // take care of while the session cannot start (at least 1), "All set", or the number of
    // optional items left.
    static Summary summaryOf(const std::vector<Readiness::Item>& items, bool canStart);
    // The rows shown: every item while open; else, while the session cannot start, the items
    // that stop it; else none.
    static std::vector<Readiness::Item> shownItems(const std::vector<Readiness::Item>& items,
                                                   bool open, bool canStart);

signals:
    void engineChanged();
    void openChanged();
    void summaryChanged();
    void checkingChanged();
    void progressChanged();
    void fixingChanged();
    // The setupAI fix: the screen opens the AI setup; the checklist is not asked.
    void aiSetupRequested();

private:
    static QCoro::Task<> runFix(QPointer<ReadinessPad> self, Readiness::Fix fix);
    Readiness* readiness() const;
    // The checklist or the interface language changed: the rows and the summary follow.
    void update();
    void fixEnded();

    QPointer<Engine> engine_;
    bool open_ = false;
    bool checking_ = false;
    Summary summary_;
    ReadinessRows rows_;
    MainTask refresh_;
    std::vector<MainTask> fixes_;
    int fixesRunning_ = 0;
};

} // namespace corvela
