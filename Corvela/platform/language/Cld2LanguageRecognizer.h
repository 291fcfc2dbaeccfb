#pragma once

#include "platform/language/LanguageRecognizer.h"

namespace corvela {

// The compact language detector 2 over plain UTF-8 text: works on a few words and needs no
// data files. Its library (cld2/pelnor_cld2.h) is opened on the first call; while it cannot
// be loaded no text shows a language. Any thread.
class Cld2LanguageRecognizer final : public LanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString& text) override;
};

} // namespace corvela
