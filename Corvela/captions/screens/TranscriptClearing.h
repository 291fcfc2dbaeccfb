#pragma once

#include "async/MainTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The overlay's clear command and its "Forget the last…" submenu: the clear dialog's texts
// and what each of its answers does to the running session. Main thread only.
class TranscriptClearing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString clearText READ clearText NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString message READ message NOTIFY textsChanged)
    Q_PROPERTY(QString saveAndClearText READ saveAndClearText NOTIFY textsChanged)
    Q_PROPERTY(QString clearOnlyText READ clearOnlyText NOTIFY textsChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY textsChanged)
    Q_PROPERTY(QString forgetTitle READ forgetTitle NOTIFY textsChanged)
    // The submenu's choices in minutes, and their titles in the same order.
    Q_PROPERTY(QList<int> forgetChoices READ forgetChoices CONSTANT)
    Q_PROPERTY(QStringList forgetTexts READ forgetTexts NOTIFY textsChanged)

public:
    explicit TranscriptClearing(QObject* parent = nullptr);

    Engine* engine() const;
    void setEngine(Engine* engine);

    static QString clearText();
    static QString title();
    static QString message();
    static QString saveAndClearText();
    static QString clearOnlyText();
    static QString cancelText();
    static QString forgetTitle();
    static QList<int> forgetChoices() { return {1, 2, 5, 10, 15}; }
    static QStringList forgetTexts();

    // "Save & Clear": the captions go to a text file, the session is written as a record
    // with the final notes, and then the live session starts afresh; a record that could not
    // be written leaves the captions and notes as they are, and the captions say so.
    Q_INVOKABLE void saveAndClear();
    // "Clear": the notes and the live session start afresh; nothing is saved.
    Q_INVOKABLE void clearOnly();
    // Removes everything said in the last `minutes` minutes.
    Q_INVOKABLE void forgetLast(int minutes);

    // The record writing the last saveAndClear started.
    const MainTask& saveTask() const { return saveTask_; }

signals:
    void engineChanged();
    void textsChanged();

private:
    static QCoro::Task<> saveThenReset(QPointer<Engine> engine, QString transcript);

    QPointer<Engine> engine_;
    MainTask saveTask_;
};

} // namespace corvela
