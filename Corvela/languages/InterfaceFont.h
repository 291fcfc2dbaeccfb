#pragma once

#include <QString>
#include <QStringList>

namespace corvela {

// The font families the interface is drawn in for an interface language. Without a named
// family the font fallback draws Chinese in Noto Sans CJK's Japanese face, and lines of
// Chinese take their height and their list bullets' place from a Latin font.
class InterfaceFont {
public:
    // The Noto Sans CJK face whose ideographs read the way the language's readers expect:
    // Traditional for "zh-Hant", Hong Kong's for "zh-HK", Japanese, Korean, and the
    // Simplified Chinese face for every other language.
    static QString cjkFamily(const QString& language);
    // The families in their order of fallback: for Chinese, Japanese and Korean their CJK face
    // first (its Latin letters included), so lines and bullets are laid out on it; for every
    // other language the desktop's own family first and the CJK face after it, for the
    // Chinese in names and records. With no desktop family (empty: none installed) every
    // language is drawn in the CJK face alone, whose Latin, Greek and Cyrillic letters match
    // its ideographs, rather than in whichever font the fallback picks.
    static QStringList families(const QString& language, const QString& desktopFamily);
};

} // namespace corvela
