/*
 * Writes the prompt texts of a research run and reads the model's replies back. Going out,
 * catalog_text lists the files by their quoted names, and system_prompt states the JSON step
 * shapes and tells the model to give those names exactly. Coming back, first_json_object cuts the
 * step out of whatever the model wrote around it, strings turns one JSON value into a list, and
 * resolve leads a name back to its catalog entry even when it was not copied exactly. The
 * functions share no state; what resolve returns points into the caller's vector and lasts only as
 * long as that does.
 */
#include "agent/AgentText.h"

#include "kb/DocumentNames.h"
#include "runtime/Utf8.h"

#include <array>
#include <format>

namespace pelnor::agent {

namespace {

using nlohmann::json;

// The lines of `text` without their line breaks and a trailing "\r".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The test is <= so that a final line break still yields the empty line after it: "a\n" gives
    // "a" and "", and an empty text gives one empty line. catalog_text skips blank lines
    // afterwards.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        auto line = text.substr(start, end == text.npos ? text.npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == text.npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The length is compared first, because with a shorter text the subtraction would wrap around and
// substr would throw.
bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The form in which resolve compares names. The ".md" endings go before the ".txt" endings, each
// as often as they repeat: "Notes.txt.md" becomes "notes", but "a.md.txt" becomes "a.md", as the
// first loop is over by then. The result is copied because the view points into the local string.
std::string normal_form(std::string_view name) {
    std::string lower = to_lower(name);
    std::string_view view = lower;
    while (ends_with(view, ".md")) {
        view.remove_suffix(3);
    }
    while (ends_with(view, ".txt")) {
        view.remove_suffix(4);
    }
    return std::string(trim(view));
}

} // namespace

std::string catalog_text(const std::vector<CatalogEntry>& entries) {
    if (entries.empty()) {
        return "(the project has no records or documents yet)\n";
    }
    std::string out;
    for (const auto& entry : entries) {
        // A size of 0 stands for no transcript and leaves the part out. With 1200 and 5000 the
        // line ends in "(1200 chars, transcript 5000 chars)".
        const auto transcript = entry.transcript_chars != 0
                                    ? std::format(", transcript {} chars", entry.transcript_chars)
                                    : std::string();
        out += std::format("- \"{}\" ({} chars{})\n", entry.name, entry.chars, transcript);
        // An outline may begin with a line break, as outline_of writes it when a file has headings
        // but no opening lines. Dropping blank lines keeps such a gap out of the list.
        for (const auto line : lines_of(entry.outline)) {
            if (!trim(line).empty()) {
                out += std::format("    {}\n", line);
            }
        }
    }
    return out;
}

std::string system_prompt(bool allowGeneral, std::string_view language) {
    // A language of blanks only counts as none, so the answer follows the question.
    const auto lang = trim(language);
    const std::string languageRule =
        lang.empty() ? std::string("Answer in the language of the question, also when the "
                                   "documents are written in another one.")
                     : std::format("Answer in {}, whatever language the question and the records "
                                   "are in; keep the names of people, companies and products as "
                                   "the records have them, and terms of the trade that are "
                                   "normally left untranslated.",
                                   lang);
    // Exactly one of the two ways out is shown to the model, either an answer marked "general" or
    // {"none": true}, so it never reads about the one that does not apply.
    const std::string_view rule5 =
        allowGeneral
            ? R"x(If, after looking, the records really do not answer the question: {"answer": "...", "general": true, "sources": []} with a brief answer from general knowledge.)x"
            : R"x(If, after looking, the records really do not answer the question: {"none": true}. Do not guess.)x";
    // The size must equal the number of entries. One too large would end the prompt with empty
    // lines, one too small does not compile. Neighbouring literals without a comma form one entry,
    // so a lost comma merges two prompt lines and leaves an empty one at the end.
    const std::array<std::string, 23> lines{
        "You answer a question that came up in a meeting, for the person running it, by "
        "researching their own project: records of earlier sessions (notes, decisions), "
        "documents they added, and the meeting in progress.",
        "",
        "You work in steps. In each step reply with exactly ONE JSON object and nothing else:",
        "",
        R"x({"search": ["query", ...]})x",
        "  Search over everything, by the words of the query and by its meaning. Write several "
        "queries: the question itself, names, the terms a record would use. A query in another "
        "language than the records still finds them by meaning, but an exact name or number is "
        "found only as it is written. The records may be in more than one language (notes in the "
        "user's, meetings and documents in another): then write the query in each.",
        R"x({"read": ["file name", ...]})x",
        "  The full text of records or documents from the catalog.",
        R"x({"read_transcript": ["file name", ...]})x",
        "  The word-for-word transcript of a session (long). Use it when the notes are not "
        "enough or the exact words matter.",
        R"x({"answer": "...", "sources": [{"file": "file name", "quote": "the sentence it rests on"}, ...]})x",
        "  The final answer.",
        "",
        "Rules:",
        "1. Look before you answer: the catalog only lists what exists. Read what looks "
        "relevant; search when you do not know where it is. Stop as soon as you can answer.",
        "2. " + languageRule +
            " Be concise: at most about 150 words or 6 bullets, Markdown allowed. No preamble, "
            "do not restate the question.",
        R"x(3. Every claim comes from what you read. Cite inline as [1], [2], ... where the number is the position in your "sources" list. Give the file name exactly as the catalog has it. Never invent details.)x",
        "4. When sessions disagree, the later one wins; say so if it matters.",
        "5. " + std::string(rule5),
        R"x(6. "I", "me", "my", "我" in the question mean the user named under "About". Dates like "last week" count from today's date given there; file names begin with the session's date and time.)x",
        "7. Transcripts come from speech recognition: names and terms may be misspelled. The "
        "glossary lists the right spelling and the forms it was heard as; search for those "
        "forms too, and write the right spelling in your answer.",
        R"x(8. A question may follow up on the earlier ones listed under "Earlier in this conversation"; resolve "he", "that", "then" from them, but check the records again rather than repeating an earlier answer.)x",
        R"x(9. Documents added as a folder are named by their path ("Handbook/models/a/REPORT.md"): the folders say what a file belongs to, and files of the same name in different folders are different documents. A file called )x" +
            kb::folder_index_file() +
            " is the index of its folder, one line per file saying what is in it; read it first "
            "when you do not know which document to open, then read the document itself and "
            "cite that, not the index.",
    };
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

// One pass over the bytes, with depth 0 meaning outside any object. It may go byte by byte because
// no byte of a multi-byte UTF-8 character equals a brace, quote or backslash. From 'Sure: {"a":
// "}"} ok' it returns {"a": "}"}, since the brace inside the string is not counted.
std::optional<json> first_json_object(std::string_view text) {
    std::size_t start = 0;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Quotes are not tracked out here, so a lone quotation mark in the prose before the object
        // cannot open a string and hide the brace.
        if (depth == 0) {
            if (c == '{') {
                start = i;
                depth = 1;
            }
            continue;
        }
        if (inString) {
            // The character after a backslash is skipped whatever it is: \" leaves the string
            // open, while in \\" the second backslash is used up and the quote closes it.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            // Parsing without exceptions gives a discarded value on bad JSON, which is not an
            // object, so the scan goes on behind this closing brace. Objects nested in the
            // rejected text are not tried on their own: '{x {"a":1}}' gives none.
            auto value = json::parse(text.substr(start, i - start + 1), nullptr, false);
            if (value.is_object()) {
                return value;
            }
        }
    }
    return std::nullopt;
}

std::string tail(std::string_view text, std::size_t n) {
    const auto count = char_count(text);
    if (count <= n) {
        return std::string(text);
    }
    // The count is larger than n here, so the subtraction cannot wrap. Of 10 characters with n = 4
    // the cut falls at character 6, and going through the byte offset keeps it from splitting a
    // character.
    return std::string(text.substr(byte_offset_of_char(text, count - n)));
}

const CatalogEntry* resolve(const std::vector<CatalogEntry>& entries, std::string_view name) {
    const auto q = trim(name);
    // Exact names get a full pass of their own first, so that "a.md" and "a.txt" stay distinct
    // although their normal forms are equal.
    for (const auto& entry : entries) {
        if (entry.name == q) {
            return &entry;
        }
    }
    const auto wanted = normal_form(q);
    // Here the first entry in catalog order wins: "A" with both "a.txt" and "a.md" present gives
    // whichever is listed first.
    for (const auto& entry : entries) {
        if (normal_form(entry.name) == wanted) {
            return &entry;
        }
    }
    const CatalogEntry* found = nullptr;
    for (const auto& entry : entries) {
        const auto form = normal_form(entry.name);
        // Containment counts in both directions, and a second hit ends the search without a
        // result. With "budget plan.md" and "budget review.md", "plan" finds the first and
        // "budget" finds none.
        if (form.find(wanted) != form.npos || wanted.find(form) != wanted.npos) {
            if (found) {
                return nullptr;
            }
            found = &entry;
        }
    }
    return found;
}

std::vector<std::string> strings(const json* value) {
    std::vector<std::string> out;
    const auto add = [&](const json& item) {
        if (item.is_string()) {
            // The trimmed view points into the JSON value, and emplace_back copies it, so the
            // result does not depend on the value's lifetime.
            const auto trimmed = trim(item.get_ref<const std::string&>());
            if (!trimmed.empty()) {
                out.emplace_back(trimmed);
            }
        }
    };
    // A single string is taken as a list of one, and a null pointer gives an empty list. ["a ", 3,
    // ""] gives just "a".
    if (value && value->is_array()) {
        for (const auto& item : *value) {
            add(item);
        }
    } else if (value) {
        add(*value);
    }
    return out;
}

bool too_long(const CoreError& error) {
    // These must be in lower case, because they are sought in the lower-cased message. One hit is
    // enough.
    static constexpr std::array<std::string_view, 9> kSigns{
        "context length", "context window",    "maximum context", "too long", "too many tokens",
        "token limit",    "request too large", "exceeds the",     "413"};
    const auto text = to_lower(error.display());
    for (const auto sign : kSigns) {
        if (text.find(sign) != text.npos) {
            return true;
        }
    }
    return false;
}

} // namespace pelnor::agent
