#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// The few signal colours the panels use beyond the palette's roles (a warning's orange, the
// knowledge base's green, a failure's red), in a light and a dark form chosen by the
// palette's base colour, so they stay legible on both.
class Tints : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The palette's base colour the tints are shown on.
    Q_PROPERTY(QColor base READ base WRITE setBase NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)

public:
    using QObject::QObject;

    QColor base() const { return base_; }
    void setBase(const QColor& base);
    bool dark() const { return base_.lightnessF() < 0.5; }
    QColor orange() const;
    QColor green() const;
    QColor red() const;

signals:
    void changed();

private:
    QColor base_ = Qt::white;
};

} // namespace corvela
