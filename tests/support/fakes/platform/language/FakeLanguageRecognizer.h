#pragma once

#include "platform/language/LanguageRecognizer.h"

namespace corvela {

// Answers every text with `answer`, and keeps the last text it was asked about.
class FakeLanguageRecognizer final : public LanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString& text) override {
        asked = text;
        return answer;
    }

    std::optional<QString> answer;
    QString asked;
};

} // namespace corvela
