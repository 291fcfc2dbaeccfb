#pragma once

// The compact language detector 2 behind a C interface, in a shared library of its own
// (libpelnor-cld2.so) that the program opens on first use: the detector's own interface is
// C++, which the program's stand-ins for a library's functions do not cover.
// Cld2LanguageRecognizer is what the rest of the program calls. Any thread.

#ifdef __cplusplus
extern "C" {
#endif

// The code of the language that most of the `length` bytes of UTF-8 at `text` are in ("en",
// "zh", "zh-Hant"), a string that lives as long as the process; null when the text shows none.
const char* pelnor_cld2_dominant_language(const char* text, int length);

#ifdef __cplusplus
}
#endif
