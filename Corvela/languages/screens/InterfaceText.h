#pragma once

#include "languages/Wording.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// One of the interface's texts for QML in the interface language, following a live switch of
// that language: a fixed text written once as a bilingual literal (`source`, "更多语言 / More
// languages"), or a text a view model made at the moment and published as what it means
// (`wording`, an error or the stage of a run), worded anew at each switch. A wording that is
// not empty is shown in place of the source. Main thread only.
class InterfaceText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(corvela::Wording wording READ wording WRITE setWording NOTIFY wordingChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit InterfaceText(QObject* parent = nullptr);
    ~InterfaceText() override;

    Engine* engine() const;
    // Once: the controller whose interface language the text follows.
    void setEngine(Engine* engine);
    QString source() const { return source_; }
    void setSource(const QString& source);
    Wording wording() const { return wording_; }
    void setWording(const Wording& wording);
    QString text() const { return text_; }

signals:
    void engineChanged();
    void sourceChanged();
    void wordingChanged();
    void textChanged();

private:
    void update();

    QPointer<Engine> engine_;
    QString source_;
    Wording wording_;
    QString text_;
};

} // namespace corvela
