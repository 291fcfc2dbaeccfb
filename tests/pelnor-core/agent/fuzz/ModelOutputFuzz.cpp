// Fuzz target of the core's readers of what a language model wrote: the research agent's step
// (its first JSON object, the names it asks for), the extracted questions, and the notes' time
// links. The input is split at its first NUL into the reply and a second text (a transcript,
// a speaker's name); any bytes must come through without a crash, a hang or a sanitizer's
// finding, and the results must keep what the readers promise.
#include "agent/AgentText.h"
#include "agent/CatalogEntry.h"
#include "notes/ReplaceName.h"
#include "notes/TimeLinks.h"
#include "questions/QuestionText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "model output fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view reply = input.substr(0, split);
    const std::string_view other =
        split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

    if (const auto object = pelnor::agent::first_json_object(reply)) {
        check(object->is_object(), "the first JSON object is no object");
        for (const char* key : {"search", "read", "read_transcript", "answer"}) {
            const auto found = object->find(key);
            const auto names =
                pelnor::agent::strings(found == object->end() ? nullptr : &found.value());
            for (const std::string& name : names) {
                check(!name.empty(), "a blank name kept");
            }
        }
    }
    const std::vector<pelnor::agent::CatalogEntry> entries = {
        {.project = "Weekly", .name = "2025-03-07 0905 Plan.md"},
        {.project = "Weekly", .name = std::string(other.substr(0, 64))},
    };
    (void)pelnor::agent::resolve(entries, reply.substr(0, 256));
    check(pelnor::agent::tail(reply, 40).size() <= reply.size(), "a tail longer than the text");

    for (const auto& parsed : pelnor::parse_questions(reply)) {
        check(!parsed.question.empty(), "an empty question");
    }
    (void)pelnor::says_no_kb(reply);
    (void)pelnor::closest_line_time(reply, {std::string(other)}, {12.5});

    (void)pelnor::link_times(reply, 90.0);
    (void)pelnor::known_times(pelnor::paren_times(reply), other);
    (void)pelnor::replace_name(other, reply.substr(0, 16), "Ann");
    return 0;
}
