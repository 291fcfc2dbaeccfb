#pragma once

#include "questions/ParsedQuestion.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

// Text rules of question detection and answering. Pure functions, callable from any thread.
namespace pelnor {

// Whether the text carries a cheap question marker (a question mark, a Chinese question
// word, an English question opener).
[[nodiscard]] bool looks_like_question(std::string_view text);

// The "Q: …" lines of an extraction reply, with their "|| …" asked-as forms.
[[nodiscard]] std::vector<ParsedQuestion> parse_questions(std::string_view reply);

// The word set of a question: single characters for Chinese text, else the words between
// white space and ASCII punctuation, lower-cased.
[[nodiscard]] std::set<std::string> question_tokens(std::string_view text);

// Whether `question` says nothing new beside `others` (word-set overlap above one half, or
// no words at all).
[[nodiscard]] bool is_duplicate(std::string_view question, const std::vector<std::string>& others);

// The terms that date a question in a transcript: words of 3 or more characters that are
// not stop words, and the character pairs of CJK runs.
[[nodiscard]] std::set<std::string> match_terms(std::string_view text);

// The time of the line that shares the most terms with `question` (the first of equals);
// the first line's time when none shares any; 0 when that index has no time.
[[nodiscard]] double closest_line_time(std::string_view question,
                                       const std::vector<std::string>& lines,
                                       const std::vector<double>& times);

// Whether an answer means NO_KB (also in lower case, bold or with a full stop), for a reply
// of at most 80 characters.
[[nodiscard]] bool says_no_kb(std::string_view reply);

// Full Unicode upper-casing, independent of any locale.
[[nodiscard]] std::string to_upper(std::string_view text);

} // namespace pelnor
