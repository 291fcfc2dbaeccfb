#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// Whether the controller's import pipeline wants its sheet shown (a file was dropped or
// opened), for the screen that presents the sheet, and what that screen tells the pipeline
// once its sheet has gone. Main thread only.
class ImportPresence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)

public:
    explicit ImportPresence(QObject* parent = nullptr);
    ~ImportPresence() override;

    Engine* engine() const;
    // Once: the controller whose pipeline is followed.
    void setEngine(Engine* engine);
    bool presented() const { return presented_; }

    // The sheet went away, by any means: the pipeline lets its file go unless a run is busy.
    Q_INVOKABLE void sheetGone();

signals:
    void engineChanged();
    void presentedChanged();

private:
    QPointer<Engine> engine_;
    bool presented_ = false;
};

} // namespace corvela
