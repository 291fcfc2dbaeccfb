/*
 * Resolves a title at call time, the literal before the key, and picks the product name by exact
 * language code, so that "zh-TW" gets kProductName.
 */
#include "shell/LocalizedWindowTitle.h"

#include "languages/L10n.h"
#include "platform/desktop/AppIdentity.h"

namespace corvela {

QString LocalizedWindowTitle::title() const {
    if (zhEn) {
        return L10n::text(*zhEn);
    }
    return L10n::key(key.value_or(QString()));
}

QString LocalizedWindowTitle::productName(const QString& uiLang) {
    if (uiLang == u"zh") {
        return QStringLiteral("柯维");
    }
    if (uiLang == u"zh-Hant" || uiLang == u"zh-HK") {
        return QStringLiteral("柯維");
    }
    return QString::fromLatin1(AppIdentity::kProductName);
}

} // namespace corvela
