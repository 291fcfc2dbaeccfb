#include "platform/language/cld2/pelnor_cld2.h"

// The detector's header names FILE without including its header.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>

extern "C" const char* pelnor_cld2_dominant_language(const char* text, int length) {
    bool reliable = false;
    const CLD2::Language language = CLD2::DetectLanguage(text, length, true, &reliable);
    return language == CLD2::UNKNOWN_LANGUAGE ? nullptr : CLD2::LanguageCode(language);
}
