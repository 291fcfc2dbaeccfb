#pragma once

#include <QString>

#include <optional>

namespace corvela {

// A window's title in the interface language: a bilingual literal ("结束会议 / End session")
// or a key of the built-in texts. Read again whenever the interface language changes.
class LocalizedWindowTitle {
public:
    static LocalizedWindowTitle literal(QString zhEn) { return {std::move(zhEn), std::nullopt}; }
    static LocalizedWindowTitle fromKey(QString key) { return {std::nullopt, std::move(key)}; }

    // L10n::text of the literal when there is one, else L10n::key of the key (the empty key
    // when there is none).
    QString title() const;

    // The product's name in the interface language: the Chinese name in Simplified
    // characters for "zh", in Traditional ones for "zh-Hant" and "zh-HK", "Corvela" for every
    // other language. The title of the start, end and workspace windows.
    static QString productName(const QString& uiLang);

    std::optional<QString> zhEn;
    std::optional<QString> key;
};

} // namespace corvela
