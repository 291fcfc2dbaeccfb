#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// One of the interface's own texts for QML, written once as a bilingual literal
// ("更多语言 / More languages"): its side in the interface language, following a live switch
// of that language. Main thread only.
class InterfaceText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit InterfaceText(QObject* parent = nullptr);
    ~InterfaceText() override;

    Engine* engine() const;
    // Once: the controller whose interface language the text follows.
    void setEngine(Engine* engine);
    QString source() const { return source_; }
    void setSource(const QString& source);
    QString text() const { return text_; }

signals:
    void engineChanged();
    void sourceChanged();
    void textChanged();

private:
    void update();

    QPointer<Engine> engine_;
    QString source_;
    QString text_;
};

} // namespace corvela
