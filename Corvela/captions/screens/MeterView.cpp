/*
 * Paints a level meter from the engine's audio levels. Setting the engine connects the meter and
 * the motion setting, and a signal from either only schedules a repaint through update(); paint()
 * then reads the levels current at that moment.
 */
#include "captions/screens/MeterView.h"

#include "audio/LevelMeter.h"
#include "binding/Assign.h"
#include "captions/screens/WaveformBars.h"
#include "platform/desktop/MotionSetting.h"
#include "session/Engine.h"
#include "session/live/AudioControl.h"

#include <QPainter>

namespace corvela {

MeterView::MeterView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

Engine* MeterView::engine() const {
    return engine_;
}

void MeterView::setEngine(Engine* engine) {
    // Only the first non-null engine is taken, so the signals are connected once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    meter_ = &engine->audio().meter();
    connect(meter_, &LevelMeter::levelsChanged, this, [this] { update(); });
    // Without a motion setting reduceMotion_ keeps its default, false.
    if (MotionSetting* motion = engine->services().motionSetting.get()) {
        connect(motion, &MotionSetting::reduceMotionChanged, this,
                [this, motion] { setReduceMotion(motion->reduceMotion()); });
        setReduceMotion(motion->reduceMotion());
    }
    emit engineChanged();
    update();
}

void MeterView::setReduceMotion(bool reduce) {
    // Repaints only when assign reports a change, so a repeated value costs nothing.
    if (assign(this, reduceMotion_, reduce, &MeterView::reduceMotionChanged)) {
        update();
    }
}

void MeterView::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
    painter->drawRoundedRect(bounds, 6, 6);
    // Until an engine is set, or once the meter is gone, just the dark background is drawn.
    if (!meter_) {
        return;
    }
    // Keeps the bars inside the item's rectangle.
    painter->setClipRect(bounds);
    const double radius = reduceMotion_ ? 2 : 0.75;
    for (const WaveformBars::Bar& bar :
         WaveformBars::bars(meter_->levels(), bounds.size(), reduceMotion_)) {
        painter->setBrush(bar.color);
        painter->drawRoundedRect(bar.rect, radius, radius);
    }
}

} // namespace corvela
