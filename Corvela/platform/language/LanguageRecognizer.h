#pragma once

#include <QString>

#include <optional>

namespace corvela {

// Tells which language a text is in: the compact language detector on Linux
// (Cld2LanguageRecognizer), a set answer in tests (FakeLanguageRecognizer). Any thread.
class LanguageRecognizer {
public:
    virtual ~LanguageRecognizer() = default;

    // The dominant language of `text` as a language code ("en", "zh", "zh-Hant"); none
    // when the text shows none.
    [[nodiscard]] virtual std::optional<QString> dominantLanguage(const QString& text) = 0;
};

} // namespace corvela
