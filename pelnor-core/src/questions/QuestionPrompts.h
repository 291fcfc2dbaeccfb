#pragma once

#include <string>
#include <string_view>

// The system prompts of question detection and answering.
namespace pelnor {

// Asks for YES or NO: does the text hold a real question.
[[nodiscard]] std::string_view classifier_prompt();

// Asks for the questions of a transcript window, one "Q: " line each, written in `language`
// (trimmed; "" for the transcript's own), with the transcript's wording after " || " when
// the two differ.
[[nodiscard]] std::string extract_prompt(std::string_view language);

// Asks for a short answer from numbered passages; `general` lets the model answer from
// general knowledge when they have nothing, otherwise it replies NO_KB.
[[nodiscard]] std::string answer_prompt(bool general, std::string_view language);

} // namespace pelnor
