#pragma once

#include <QRgb>

#include <cmath>

namespace corvela::test {

// The contrast ratio of two opaque colours, by their relative luminance: text is judged
// readable at 4.5:1, frames and marks at 3:1.
inline double contrast(QRgb one, QRgb other) {
    const auto luminance = [](QRgb pixel) {
        const auto linear = [](int part) {
            const double value = part / 255.0;
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) +
               0.0722 * linear(qBlue(pixel));
    };
    const double first = luminance(one) + 0.05;
    const double second = luminance(other) + 0.05;
    return first > second ? first / second : second / first;
}

} // namespace corvela::test
