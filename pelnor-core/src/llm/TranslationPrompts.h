#pragma once

#include <string>
#include <string_view>
#include <vector>

// The fixed prompts of caption translation and correction, and the user texts sent with them.
// Pure; any thread.
namespace pelnor::llm {

// The translation prompt as written, with "{TARGET}" where the target language goes.
extern const std::string_view kTranslationPrompt;
// The correction prompt.
extern const std::string_view kCorrectionPrompt;

// "Simplified Chinese" when `target` is blank; otherwise `target` as given, untrimmed.
[[nodiscard]] std::string resolve_target(const std::string& target);

// The translation prompt for `target` (already resolved).
[[nodiscard]] std::string translation_prompt(const std::string& target);

// "Translate the user's text into {target}. Output only the {target} translation inside
// <translation></translation>, nothing else."
[[nodiscard]] std::string plain_translation_prompt(const std::string& target);

// "Recent captions for context:\n", the context lines, "\n\nTranslate this latest caption
// into {target}:\n" and the caption.
[[nodiscard]] std::string translation_user_text(const std::string& text,
                                                const std::vector<std::string>& context,
                                                const std::string& target);

// The same with "\n\nFix this latest caption:\n" before the caption.
[[nodiscard]] std::string correction_user_text(const std::string& text,
                                               const std::vector<std::string>& context);

} // namespace pelnor::llm
