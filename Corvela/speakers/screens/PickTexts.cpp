/*
 * Builds the labels of the picking bar and its marks from literals that carry Chinese and English,
 * which L10n turns into the text to show. The instance methods do not read uiLang: L10n gets only
 * the literals and the count.
 */
#include "speakers/screens/PickTexts.h"

#include "languages/L10n.h"

namespace corvela {

QString PickTexts::barLabelFor(int count) {
    // Zero and negative counts both give the hint, so the counted text starts at 1.
    if (count <= 0) {
        return L10n::text(QStringLiteral("点选要拷贝的句子 / Tap the lines to copy"));
    }
    return L10n::pair(QStringLiteral("已选 %@ 句，按住 Shift 点选一段"),
                      QStringLiteral("%@ selected, Shift-click for a run"),
                      {QString::number(count)});
}

QString PickTexts::markLabelFor(bool on) {
    return on ? L10n::text(QStringLiteral("已选 / Selected"))
              : L10n::text(QStringLiteral("未选 / Not selected"));
}

QString PickTexts::barLabel(int count, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return barLabelFor(count);
}

QString PickTexts::markLabel(bool on, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return markLabelFor(on);
}

QString PickTexts::cancel(const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::text(QStringLiteral("取消 / Cancel"));
}

QString PickTexts::copy(const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::text(QStringLiteral("拷贝 / Copy"));
}

} // namespace corvela
