#pragma once

#include "languages/LanguageCatalog.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvela {

// Which language to give the current speech recognizer. `list` is the catalog's list of the
// recognizer's languages (LanguageCatalog::speechLanguages()) in its stored order, which decides
// every first match. Pure; any thread.
struct SpeechLanguage {
    // The language to start with when the user chose none: the first entry of the language
    // of `localeCode` (the user's locale, "en" when it names no language), else a fixed code
    // for zh, ja, ko, fr and es, else "en-US". Never empty.
    [[nodiscard]] static QString defaultSpeechLanguage(const QString& localeCode,
                                                       const QList<LanguageCatalog::Entry>& list);

    // The entry that serves `code` (a detected language, for instance): zh-Hant takes zh-TW
    // then zh-HK; Cantonese codes take the first Cantonese entry; zh and zh-Hans take zh-CN,
    // then any zh entry; other codes the first entry of their language, else a fixed code for
    // en, ja, ko, de, fr, es and ru. None when nothing serves.
    [[nodiscard]] static std::optional<QString>
    recognizerLanguage(const QString& code, const QList<LanguageCatalog::Entry>& list);
};

} // namespace corvela
