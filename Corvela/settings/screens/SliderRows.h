#pragma once

#include "binding/ListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace corvela {

// One slider of the captions' look: the setting it writes, its range and step, and how its
// value reads beside it.
struct SliderRow {
    enum class Unit { percent, points, pixels };

    QString key;
    // The label as a bilingual literal; the model gives its interface-language side.
    QString label;
    double from = 0;
    double to = 1;
    double step = 0.05;
    Unit unit = Unit::percent;
    // Width of the value text beside the slider.
    int valueWidth = 44;
    // What the slider shows for a setting that has no value at all (none stored, none
    // registered).
    double initial = 0;
    double value = 0;

    bool operator==(const SliderRow&) const = default;

    // The four sliders, in their order on the screen, each at its initial value.
    static std::span<const SliderRow> all();
    // The value shown beside the slider: a fraction as whole per cent ("85%"), a size in
    // points ("22 pt") or pixels ("360 px"), truncated toward zero, without grouping.
    static QString valueText(Unit unit, double value);
    // `value` on the slider: inside the range and on a step from its lowest value.
    double snapped(double value) const;
};

// The captions section's sliders as QML lists them: the setting's key, the label in the
// interface language, range, step, value and its text, and the width of the value column. Its
// owner, the captions section, replaces the rows by key when a value or the language changes, so
// one moved slider announces its row alone. Main thread only.
class SliderRows : public CORVELA_LIST_MODEL(SliderRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the captions section")

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        LabelRole,
        FromRole,
        ToRole,
        StepRole,
        ValueRole,
        ValueTextRole,
        ValueWidthRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    // The interface language changed: every label is read again.
    void retranslate();

protected:
    QVariant roleData(const SliderRow& row, int role) const override;
};

} // namespace corvela
