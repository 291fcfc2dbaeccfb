#include "settings/screens/SliderRows.h"

#include "languages/L10n.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvela {

std::span<const SliderRow> SliderRow::all() {
    using enum Unit;
    static const std::array<SliderRow, 4> rows = {{
        {QStringLiteral("overlayOpacity"), QStringLiteral("背景不透明度 / Opacity"), 0.1, 1.0, 0.05,
         percent, 44, 0.85, 0.85},
        {QStringLiteral("captionFontSize"), QStringLiteral("字号 / Font size"), 14, 40, 1, points,
         44, 22, 22},
        {QStringLiteral("dockOpacity"), QStringLiteral("停靠面板不透明度 / Docked panel opacity"),
         0.3, 1.0, 0.05, percent, 44, 0.85, 0.85},
        {QStringLiteral("dockHeight"), QStringLiteral("停靠面板高度 / Docked panel height"), 200,
         600, 20, pixels, 52, 360, 360},
    }};
    return rows;
}

QString SliderRow::valueText(Unit unit, double value) {
    // A fraction that is a whole per cent in decimal (0.85) may sit a hair below it in binary;
    // the nudge keeps it from truncating to the per cent under it.
    const auto whole = [](double v) {
        return QString::number(static_cast<long long>(std::trunc(v)));
    };
    switch (unit) {
    case Unit::percent:
        return whole(value * 100 + (value >= 0 ? 1e-9 : -1e-9)) + u'%';
    case Unit::points:
        return whole(value) + QStringLiteral(" pt");
    case Unit::pixels:
        return whole(value) + QStringLiteral(" px");
    }
    return {};
}

double SliderRow::snapped(double value) const {
    if (!std::isfinite(value)) {
        return from;
    }
    const double steps = std::round((std::clamp(value, from, to) - from) / step);
    // Rounded to the step's own precision, so 0.1 + 9 * 0.05 is stored as 0.55.
    return std::round((from + steps * step) * 1e6) / 1e6;
}

QHash<int, QByteArray> SliderRows::roleNames() const {
    return {{KeyRole, "key"},
            {LabelRole, "label"},
            {FromRole, "from"},
            {ToRole, "to"},
            {StepRole, "step"},
            {ValueRole, "value"},
            {ValueTextRole, "valueText"},
            {ValueWidthRole, "valueWidth"}};
}

void SliderRows::retranslate() {
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {LabelRole});
    }
}

QVariant SliderRows::roleData(const SliderRow& row, int role) const {
    switch (role) {
    case KeyRole:
        return row.key;
    case LabelRole:
        return L10n::text(row.label);
    case FromRole:
        return row.from;
    case ToRole:
        return row.to;
    case StepRole:
        return row.step;
    case ValueRole:
        return row.value;
    case ValueTextRole:
        return SliderRow::valueText(row.unit, row.value);
    case ValueWidthRole:
        // Every row's value text gets the widest row's width, so the tracks end at one x.
        return std::ranges::max(SliderRow::all(), {}, &SliderRow::valueWidth).valueWidth;
    default:
        return {};
    }
}

} // namespace corvela
