#pragma once

#include "binding/ListModel.h"
#include "recognition/CaptionLine.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class CaptionControl;
class Engine;

// The caption lines a view shows, as the controller's captions publish them (the held lines
// while the captions are held): fed row by row from the captions' line signals, so a partial
// flush or a translation redraws one row, a new line adds one and the oldest line leaving
// the 200 shown removes one. A view sets `engine`; C++ calls follow(). Main thread only.
class CaptionRows : public ListModel<CaptionLine> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)

public:
    enum Role {
        LineIdRole = Qt::UserRole + 1,
        TextRole,
        OriginalRole,
        IsStatusRole,
        IsPartialRole,
        SpeakerRole,
    };

    using ListModel::ListModel;

    Engine* engine() const;
    // Once: the controller whose captions the rows follow.
    void setEngine(Engine* engine);
    // Follows `captions`, taking the lines it shows now.
    void follow(CaptionControl& captions);

    QHash<int, QByteArray> roleNames() const override;

signals:
    void engineChanged();

protected:
    QVariant roleData(const CaptionLine& line, int role) const override;

private:
    QPointer<Engine> engine_;
    QPointer<CaptionControl> captions_;
};

} // namespace corvela
