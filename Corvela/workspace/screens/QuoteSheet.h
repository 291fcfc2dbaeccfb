#pragma once

#include "binding/ListModel.h"

#include "recognition/TranscriptQuote.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The lines of the quote shown, in the order they were spoken. Main thread only.
class QuoteLinesModel : public CORVELA_LIST_MODEL(TranscriptQuote::Line) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the quote sheet")

public:
    enum Role {
        TimeRole = Qt::UserRole + 1, // "21:05:03"
        TextRole,
        TranslationRole, // empty without one
        TargetRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;

    // "HH:mm:ss" in the local time zone, whatever the locale's clock.
    [[nodiscard]] static QString timeText(std::chrono::system_clock::time_point time);

protected:
    QVariant roleData(const TranscriptQuote::Line& line, int role) const override;
};

// What was said around a moment of the running session: the sheet over the workspace
// panels while the controller holds a quote. Closing any sheet lets the quote go, so the
// sheets of every workspace on screen close together. Main thread only.
class QuoteSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(bool shown READ shown NOTIFY quoteChanged)
    Q_PROPERTY(corvela::QuoteLinesModel* lines READ lines CONSTANT)
    // The target line's row.
    Q_PROPERTY(int targetRow READ targetRow NOTIFY quoteChanged)
    Q_PROPERTY(QString title READ title NOTIFY languageChanged)
    Q_PROPERTY(QString closeText READ closeText NOTIFY languageChanged)

public:
    explicit QuoteSheet(QObject* parent = nullptr);

    Engine* engine() const;
    // Once: the controller whose quotes the sheet shows.
    void setEngine(Engine* engine);

    bool shown() const;
    QuoteLinesModel* lines() { return &lines_; }
    int targetRow() const;
    QString title() const;
    QString closeText() const;

    // The sheet was closed (its button, Escape or a click outside): the controller's quote
    // goes; the next one it publishes opens the sheets again.
    Q_INVOKABLE void dismiss();

signals:
    void engineChanged();
    void quoteChanged();
    void languageChanged();

private:
    void takeQuote();

    QPointer<Engine> engine_;
    QuoteLinesModel lines_;
};

} // namespace corvela
