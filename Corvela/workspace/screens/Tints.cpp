#include "workspace/screens/Tints.h"

namespace corvela {

void Tints::setBase(const QColor& base) {
    if (base_ != base) {
        base_ = base;
        emit changed();
    }
}

// The light forms are darkened so that caption-sized text on white stays readable.
QColor Tints::orange() const {
    return dark() ? QColor(0xff, 0x9f, 0x0a) : QColor(0xc9, 0x34, 0x00);
}

QColor Tints::green() const {
    return dark() ? QColor(0x30, 0xd1, 0x58) : QColor(0x24, 0x8a, 0x3d);
}

QColor Tints::red() const {
    return dark() ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x00, 0x15);
}

} // namespace corvela
