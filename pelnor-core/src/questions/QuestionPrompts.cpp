/*
 * Builds the system prompts for spotting, extracting and answering questions. The classifier
 * prompt is a constant, the extraction prompt is a template whose two placeholders are filled in,
 * and the answer prompt is formatted from a language rule and a fallback rule. The reply forms
 * they ask for are what parse_questions and says_no_kb in QuestionText.cpp read, so the wording
 * here and the parsing there must change together.
 */
#include "questions/QuestionPrompts.h"

#include "runtime/Utf8.h"

#include <format>

namespace pelnor {

namespace {

// Asking for a bare token keeps the reply simple to test.
constexpr std::string_view kClassifier =
    "Classify the text.\n"
    "Return exactly one token: YES or NO.\n"
    "Return YES only if the text contains a direct question or a clear request for information.\n"
    "Rhetorical tags (right?, okay?, you know?) are NOT questions.\n"
    "If the text is a statement, fragment, narration, or noisy ASR, return NO.\n"
    "Do not output anything except YES or NO.";

// {LANGUAGE} stands in mid-sentence, so its replacement must finish the sentence with its full
// stop. {BOTH} follows a full stop, so its replacement begins with a blank or is empty. A NONE
// reply has no "Q:" line and therefore parses to an empty list.
constexpr std::string_view kExtract =
    "Extract the speaker's intended questions from this noisy meeting transcript.\n"
    "\n"
    "Rules:\n"
    "1. The transcript may contain ASR errors, filler words, repetition, and broken sentences.\n"
    "2. Identify only high-confidence questions or requests for help/information.\n"
    "3. Merge overlapping or closely related fragments into a single question.\n"
    "4. Do NOT output multiple rephrasings of the same underlying question.\n"
    "5. If two candidate questions would have substantially the same answer, keep only one.\n"
    "6. Prefer fewer, broader questions over many narrow duplicate questions.\n"
    "7. Rewrite each item as one clear standalone question, {LANGUAGE}\n"
    "8. Ignore rhetorical tags such as \"right?\", \"okay?\", \"you know?\", and \"you see?\".\n"
    "9. Ignore statements, narration, examples, and side comments unless they clearly imply a "
    "request for information.\n"
    "10. Do not invent topics that are not grounded in the transcript.\n"
    "11. Return at most 5 questions.\n"
    "12. Return one question per line prefixed with \"Q: \".{BOTH}\n"
    "13. If there are no real questions, return exactly NONE.";

// `from` must not be empty, or the search would match at each position and not end. Stepping over
// the inserted text keeps a replacement that contains `from` from being replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

} // namespace

// The view points to a constant, so it stays valid for the whole run.
std::string_view classifier_prompt() {
    return kClassifier;
}

// A language of blanks counts as none once trimmed. With "French", rule 7 reads "one clear
// standalone question, written in French whatever language …", and rule 12 also asks for the "||"
// form; without a language both questions would be the same, so that part is left out.
std::string extract_prompt(std::string_view language) {
    const auto l = trim(language);
    std::string out(kExtract);
    if (!l.empty()) {
        replace_all(out, "{LANGUAGE}",
                    std::format("written in {} whatever language the transcript is in. Keep the "
                                "names of people, companies and products as the transcript has "
                                "them, and terms of the trade that are normally left untranslated.",
                                l));
        replace_all(out, "{BOTH}",
                    std::format(" When the transcript is not in {}, put the same question in the "
                                "transcript's language after it on the same line, separated by "
                                "\" || \": \"Q: <the question in {}> || <the question in the "
                                "transcript's language>\".",
                                l, l));
    } else {
        replace_all(out, "{LANGUAGE}", "in the language of the transcript.");
        replace_all(out, "{BOTH}", "");
    }
    return out;
}

// `general` changes rule 3 alone: the model either marks its own knowledge with "（非知识库）" or
// replies with the bare NO_KB, which says_no_kb can recognise.
std::string answer_prompt(bool general, std::string_view language) {
    const auto l = trim(language);
    const auto languageRule =
        l.empty() ? std::string("Answer in the language of the question.")
                  : std::format("Answer in {}, whatever language the question and the passages are "
                                "in. Keep the names of people, companies and products as the "
                                "passages have them, and terms of the trade that are normally left "
                                "untranslated.",
                                l);
    const std::string_view rule3 =
        general ? "3. If the passages do not answer the question (or there are none): first one "
                  "line saying the knowledge base has nothing on it, then a brief general answer "
                  "that starts with \"（非知识库）\"."
                : "3. If the passages do not answer the question, only touch it vaguely, or there "
                  "are none: reply with exactly NO_KB and nothing else. Do not guess or hedge.";
    // This literal is a format string: the first {} takes the language rule and the second takes
    // rule 3, so a literal brace added here must be doubled.
    return std::format(
        "You answer questions raised during a meeting, for the person running it.\n"
        "You get the question and numbered reference passages [1], [2], ... from the user's own "
        "knowledge base.\n"
        "\n"
        "Rules:\n"
        "1. {} Be concise: at most about 120 words or 5 bullets.\n"
        "2. Prefer the passages. When a sentence relies on one, cite it inline like [1]. Never "
        "invent details that the passages do not contain.\n"
        "{}\n"
        "4. No preamble and do not restate the question. Markdown is fine (bullets, bold).",
        languageRule, rule3);
}

} // namespace pelnor
