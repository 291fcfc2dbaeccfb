/*
 * Picks the CJK face from the language code, then orders it with the desktop's family.
 */
#include "languages/InterfaceFont.h"

namespace corvela {

QString InterfaceFont::cjkFamily(const QString& language) {
    // Tested ahead of the final return, which would give "zh-HK" the Simplified face.
    if (language == u"zh-HK") {
        return QStringLiteral("Noto Sans CJK HK");
    }
    if (language.startsWith(u"zh-Hant")) {
        return QStringLiteral("Noto Sans CJK TC");
    }
    if (language.startsWith(u"ja")) {
        return QStringLiteral("Noto Sans CJK JP");
    }
    if (language.startsWith(u"ko")) {
        return QStringLiteral("Noto Sans CJK KR");
    }
    return QStringLiteral("Noto Sans CJK SC");
}

QStringList InterfaceFont::families(const QString& language, const QString& desktopFamily) {
    const QString cjk = cjkFamily(language);
    const bool cjkFirst =
        language.startsWith(u"zh") || language.startsWith(u"ja") || language.startsWith(u"ko");
    // A desktop family equal to the CJK face is listed once.
    if (desktopFamily.isEmpty() || desktopFamily == cjk) {
        return {cjk};
    }
    // With the desktop family "Noto Sans", "ja" gives Noto Sans CJK JP, Noto Sans; "de" gives Noto
    // Sans, Noto Sans CJK SC.
    return cjkFirst ? QStringList{cjk, desktopFamily} : QStringList{desktopFamily, cjk};
}

} // namespace corvela
