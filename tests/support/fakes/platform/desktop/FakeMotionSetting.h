#pragma once

#include "platform/desktop/MotionSetting.h"

namespace corvela {

// The desktop's reduce-motion setting as a test sets it, announced as a desktop would.
class FakeMotionSetting final : public MotionSetting {
    Q_OBJECT

public:
    bool reduceMotion() const override { return reduce_; }
    void set(bool reduce) {
        if (reduce != reduce_) {
            reduce_ = reduce;
            emit reduceMotionChanged();
        }
    }

private:
    bool reduce_ = false;
};

} // namespace corvela
