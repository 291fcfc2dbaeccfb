/*
 * Holds the wording sent to the model for captions and joins it with the caption, its context and
 * the target language. A request pairs a system prompt, from translation_prompt(),
 * plain_translation_prompt() or kCorrectionPrompt, with a user text. The builders insert the
 * target exactly as they get it, so a blank one has to go through resolve_target() first. The tags
 * named in the prompts are what a reader of the replies has to look for, so the two must change
 * together.
 */
#include "llm/TranslationPrompts.h"

#include "runtime/Utf8.h"

namespace pelnor::llm {

namespace {

// The search goes on behind the inserted text, so a `to` that itself contains `from` is not
// replaced again and the loop ends. `from` must not be empty, because an empty string is found at
// every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Puts the lines in the order given, one per line, without a line feed after the last; the callers
// add the blank line that follows. An empty context still gives the heading.
std::string recent_captions(const std::vector<std::string>& context) {
    std::string text = "Recent captions for context:\n";
    for (std::size_t i = 0; i < context.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += context[i];
    }
    return text;
}

} // namespace

// clang-format off
const std::string_view kTranslationPrompt = R"prompt(You are a real-time subtitle translator for a live meeting. The input is raw speech-to-text output: it has no punctuation and may contain mis-heard words (homophones, split or merged words, names and technical terms written as other words of the same sound).

Rules:
1. Use the recent captions (context) to infer the topic and the terms being discussed, and silently correct obvious recognition errors in the latest caption: a recognizer writes a word of the same sound in place of the right one. Translate what the speaker said once those are fixed. Never put another name in place of a name that sounds different, however well the other name fits the topic: a name you cannot place is kept as it was heard. Numbers and negations are kept as heard.
2. Translate the latest caption into fluent, natural {TARGET}. Keep names and terms consistent with how they were translated in the context (lines shown as "original → translation") and with the glossary when one is given: a glossary line "canonical | misheard forms" means those forms in a caption stand for the canonical term, which keeps its spelling.
3. Keep it concise: this is for live subtitles.
4. If the caption is already in {TARGET}, clean it up and return it. A fragment is translated as the fragment it is.
5. Output format, always: give the latest caption in its original language, with punctuation, with the recognition errors fixed (only by words of the same or nearly the same sound) and the glossary spellings applied and nothing else changed, no word added and none taken out, inside <source>...</source> (repeat it unchanged when nothing needs fixing). Then the translation alone inside <translation>...</translation>. Only these two tags, nothing before, between or after them: no notes, no explanation. Neither the source nor the translation ever contains a comment, a question or a note about the input.)prompt";

// Has no placeholder, so it is sent as it stands, whatever the target language. The extern
// declaration in the header gives this constant external linkage; a const at namespace scope would
// otherwise be visible in this source file only.
const std::string_view kCorrectionPrompt = R"prompt(You fix speech-to-text errors in live meeting captions. The input is raw recognizer output in the speaker's language: no punctuation, mis-heard words (homophones, split or merged words, names and technical terms written as other words of the same sound).

A recognizer's mistakes are mistakes of the ear: the right word sounds like the word it wrote. Fix a word only with a word that sounds the same or nearly the same. Use the recent captions (context), and the glossary when one is given (a line "canonical | misheard forms" means those forms stand for the canonical term), to choose how a word is written. Never put another name in place of a name that sounds different, however well the other name fits the topic: when you cannot tell who or what was meant, leave the words as they were heard. A number and a "not" stay as they were heard. Return the latest caption in its original language with punctuation and those fixes and nothing else changed: no rewording, no translation, no words added, none taken out except fillers. Put the caption inside <source>...</source>. When nothing needs fixing, return it unchanged. Only that tag, nothing before or after it: no notes, no explanation.)prompt";
// clang-format on

std::string resolve_target(const std::string& target) {
    // Trimming serves only the test for blankness: "  " gives the default, while " French" comes
    // back with its space.
    return trim(target).empty() ? std::string("Simplified Chinese") : target;
}

// Both places that name the language are filled, the rule on translating and the rule on captions
// already in that language. A placeholder left over would reach the model as literal text.
std::string translation_prompt(const std::string& target) {
    return replace_all(std::string(kTranslationPrompt), "{TARGET}", target);
}

// Asks for the translation tag alone, so a reply to this prompt carries no corrected source.
std::string plain_translation_prompt(const std::string& target) {
    return "Translate the user's text into " + target + ". Output only the " + target +
           " translation inside <translation></translation>, nothing else.";
}

// The caption comes last, after the instruction, which sets it apart from the context lines that
// the model should only read.
std::string translation_user_text(const std::string& text, const std::vector<std::string>& context,
                                  const std::string& target) {
    return recent_captions(context) + "\n\nTranslate this latest caption into " + target + ":\n" +
           text;
}

std::string correction_user_text(const std::string& text, const std::vector<std::string>& context) {
    return recent_captions(context) + "\n\nFix this latest caption:\n" + text;
}

} // namespace pelnor::llm
