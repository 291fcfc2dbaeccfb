#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;
class LevelMeter;

// The live input level of the controller's meter, drawn as its bars on a dark rounded
// background; redrawn when the meter publishes. While the desktop asks for less motion (the
// controller's motion setting, followed live) it draws one bar for the loudest level
// instead. Main thread only.
class MeterView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // One bar for the loudest level instead of moving bars.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    explicit MeterView(QQuickItem* parent = nullptr);

    Engine* engine() const;
    void setEngine(Engine* engine);
    bool reduceMotion() const { return reduceMotion_; }

    void paint(QPainter* painter) override;

signals:
    void engineChanged();
    void reduceMotionChanged();

private:
    void setReduceMotion(bool reduce);

    QPointer<Engine> engine_;
    QPointer<LevelMeter> meter_;
    bool reduceMotion_ = false;
};

} // namespace corvela
