#pragma once

#include <QObject>

namespace corvela {

// The desktop's accessibility setting that asks programs for less motion: moving views (the
// level meter's bars) show a still form while it is on. It is off until the desktop says
// otherwise, and reduceMotionChanged() follows every change the desktop reports while the
// program runs. Main thread only.
class MotionSetting : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool reduceMotion() const = 0;

signals:
    void reduceMotionChanged();
};

} // namespace corvela
