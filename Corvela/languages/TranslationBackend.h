#pragma once

#include <QString>

namespace corvela {

// What translates captions, as the "translationBackend" setting chooses. Code branches on
// this, never on the stored text; storedName() and translationBackend() are the one table
// between them.
enum class TranslationBackend {
    onDevice,      // "apple": on-device translation, Apertium
    languageModel, // "gpt": the AI provider's language model
};

inline QString storedName(TranslationBackend backend) {
    return backend == TranslationBackend::languageModel ? QStringLiteral("gpt")
                                                        : QStringLiteral("apple");
}

// Any text the table does not know is on-device translation, the setting's default.
inline TranslationBackend translationBackend(const QString& stored) {
    return stored == u"gpt" ? TranslationBackend::languageModel : TranslationBackend::onDevice;
}

} // namespace corvela
