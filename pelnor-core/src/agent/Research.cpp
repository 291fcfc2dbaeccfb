/*
 * Runs one question as a coroutine: go() loads the catalog and the live text, builds two opening
 * turns, then alternates a model step with handle(), which either ends the run or carries out the
 * requested searches and reads and adds their text as a new turn. One Run object holds the whole
 * state: the turns, the characters spent and the texts given out. Steps and lookups are awaited
 * one after another, so this state needs no lock. The loop is bounded because handle() returns an
 * answer or an error whenever last_ is set.
 */
#include "agent/Research.h"

#include "runtime/Join.h"

#include "agent/AgentText.h"
#include "runtime/Runtime.h"
#include "runtime/Task.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <format>
#include <set>
#include <utility>

namespace pelnor::agent {

namespace {

using nlohmann::json;

constexpr std::uint32_t kMaxSteps = 6;
constexpr std::size_t kMaxQueries = 8;
constexpr std::uint32_t kPassagesPerQuery = 6;
constexpr std::size_t kSnippetChars = 900;
constexpr std::size_t kLiveChars = 8000;
constexpr std::size_t kQuoteChars = 300;
constexpr std::uint64_t kMinReadChars = 4000;

constexpr std::string_view kLastStep = "This is your last step: reply with the \"answer\" object "
                                       "now (or the object for \"nothing found\").";
constexpr std::string_view kNextStep = "Reply with one JSON object.";
constexpr std::string_view kNotJsonNote = "## Note\nYour last reply was not a JSON object. Reply "
                                          "with exactly one of the objects described.\n\n";
constexpr std::string_view kEmptyObjectNote =
    "## Note\nThat object was none of search / read / read_transcript / answer. Reply with "
    "exactly one of them.\n\n";

// Null when the key is absent or the value is not an object at all. A key that is present with a
// JSON null still gives a pointer, so callers check the type as well.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string string_member(const json& object, const char* key) {
    const auto* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The working state of one run.
class Run {
public:
    Run(std::shared_ptr<Model> model, std::shared_ptr<Library> library, AgentRequest request)
        : model_(std::move(model)), library_(std::move(library)), request_(std::move(request)) {}

    static Task<AgentAnswer> body(std::shared_ptr<Run> run) { return run->go(run); }

private:
    // `keep` holds the run for as long as its body lasts.
    Task<AgentAnswer> go(std::shared_ptr<Run> keep);

    // The answer that ends the run, or none when the run goes on with a new turn.
    Task<std::optional<AgentAnswer>> handle(std::string reply);
    // search() and read() hold references into the frame of handle() and append to its string, so
    // each must be awaited before handle() goes on.
    Task<void> search(const std::vector<std::string>& queries, std::string& out);
    Task<void> read(const std::vector<std::string>& names, bool transcript, std::string& out);
    std::vector<Passage> sources(const json* value) const;

    // Sends kind and detail as one string, such as "search|budget · deadline". A detail may itself
    // contain "|", so the first one is the separator.
    void report(std::string_view kind, std::string_view detail) const {
        if (request_.progress) {
            request_.progress(std::format("{}|{}", kind, detail));
        }
    }

    AgentAnswer nothing_found() const { return {.steps = step_, .nothing_found = true}; }

    // Counts the characters before the text is moved away. A text handed out twice, say as a
    // snippet and later in a full read, is charged twice.
    void give(std::string name, std::string text) {
        used_ += char_count(text);
        given_texts_.emplace_back(std::move(name), std::move(text));
    }

    const std::shared_ptr<Model> model_;
    const std::shared_ptr<Library> library_;
    const AgentRequest request_;

    std::vector<CatalogEntry> entries_;
    std::string live_;
    // The two opening turns, then one observation for each step that did not end the run. The
    // model's own replies are not kept here.
    std::vector<std::string> turns_;
    // Every (file name, transcript) asked for or given, so that none is given twice.
    std::set<std::pair<std::string, bool>> given_;
    // Every text given, by file name, in order: the fill for sources without a quote.
    std::vector<std::pair<std::string, std::string>> given_texts_;
    // Characters of project text handed to the model so far, compared with total_limit; prompts,
    // headings and notes such as kNextStep are not counted.
    std::uint64_t used_ = 0;
    std::uint32_t step_ = 1;
    bool last_ = false;
    // Set once the model has been corrected, for either kind of unusable reply. The two kinds
    // share this one chance.
    bool noted_ = false;
};

Task<AgentAnswer> Run::go(std::shared_ptr<Run> /*keep*/) {
    // The blocking lambdas capture this local share of the library instead of reaching it through
    // the run.
    auto library = library_;
    entries_ = (co_await spawn_blocking([library] { return library->catalog(); })).value();
    live_ = (co_await spawn_blocking([library] { return library->live_text(); })).value();
    std::uint64_t sum = 0;
    for (const auto& entry : entries_) {
        sum += entry.chars;
    }
    const auto system = system_prompt(request_.allow_general, request_.language);

    std::string first;
    if (const auto about = trim(request_.about); !about.empty()) {
        first += std::format("## About\n{}\n\n", about);
    }
    // Small projects go in whole, larger ones as a catalog to choose from. With full_limit 40000,
    // three entries of 10000 characters sum to 30000 and are included in full; five sum to 50000
    // and are listed. An empty project also takes the catalog branch.
    if (!entries_.empty() && sum <= request_.full_limit) {
        first += "## Every record and document of the project, in full\n\n";
        for (const auto& entry : entries_) {
            const auto text = co_await spawn_blocking(
                [library, name = entry.name] { return library->read(name, false); });
            // An entry that cannot be read is left out and not marked as given, so the model may
            // still ask for it.
            if (!text || !*text) {
                continue;
            }
            const auto note = entry.transcript_chars != 0
                                  ? std::format(" (a transcript of {} chars can be read with "
                                                "read_transcript)",
                                                entry.transcript_chars)
                                  : std::string();
            first += std::format("### \"{}\"{}\n{}\n\n", entry.name, note, (*text)->text);
            // Marks the plain text alone; the transcript of the same file stays available to
            // read_transcript.
            given_.emplace(entry.name, false);
            give(entry.name, (*text)->text);
        }
    } else {
        first += "## Catalog of the project\n" + catalog_text(entries_) + "\n";
    }

    std::string second;
    if (const auto history = trim(request_.history); !history.empty()) {
        second += std::format("## Earlier in this conversation\n{}\n\n", history);
    }
    if (!trim(live_).empty()) {
        auto shown = tail(live_, kLiveChars);
        // Equal sizes mean that tail() dropped nothing.
        const bool whole = shown.size() == live_.size();
        const auto cut =
            whole ? std::string()
                  : std::format(", last {} characters; read it for the rest", kLiveChars);
        second +=
            std::format("## The meeting in progress (\"{}\"{})\n{}\n\n", kLiveName, cut, shown);
        // A shortened live text is not marked as given, because the heading invites the model to
        // read the rest. Marking it here would turn that read into "already given above".
        if (whole) {
            given_.emplace(std::string(kLiveName), false);
        }
        give(std::string(kLiveName), std::move(shown));
    }
    second += std::format("## The question\n{}\n\n", request_.question);

    // The first turn holds neither history, live text nor question, so it can stay the same from
    // one question to the next while the project does not change.
    turns_ = {std::move(first), std::move(second)};
    // The opening context may already use up the budget; the first step is then also the last.
    last_ = used_ >= request_.total_limit;
    while (true) {
        report("thinking", "");
        auto messages = turns_;
        // The closing instruction goes on the copy alone, so turns_ never collects old
        // instructions and its earlier turns stay unchanged between steps.
        messages.emplace_back(last_ ? kLastStep : kNextStep);
        auto reply = co_await model_->step(system, std::move(messages));
        if (!reply) {
            co_return std::unexpected(reply.error());
        }
        auto ended = co_await spawn(handle(std::move(*reply)));
        if (!ended) {
            co_return std::unexpected(ended.error());
        }
        if (*ended) {
            co_return std::move(**ended);
        }
        step_ += 1;
        // After five steps without an answer step_ becomes 6 and the sixth is announced as the
        // last. Spending the budget has the same effect earlier: the model still gets one more
        // step, in which to answer from what it has.
        last_ = step_ >= kMaxSteps || used_ >= request_.total_limit;
    }
}

// Checks run in a fixed order: no JSON, "none", "answer", last step, then lookups. An object with
// both an answer and a search therefore ends the run, and its search is not carried out.
Task<std::optional<AgentAnswer>> Run::handle(std::string reply) {
    const auto object = first_json_object(reply);
    if (!object) {
        const auto trimmed = trim(reply);
        if (trimmed.empty()) {
            co_return std::unexpected(CoreError::internal("the model returned nothing"));
        }
        // Plain prose is accepted as the answer, without sources, once the model has been
        // corrected or no step is left in which to correct it.
        if (noted_ || last_) {
            co_return AgentAnswer{.answer = std::string(trimmed), .steps = step_};
        }
        turns_.emplace_back(kNotJsonNote);
        noted_ = true;
        co_return std::nullopt;
    }
    // Matches the JSON boolean true; a string "true" or a number 1 does not count.
    if (const auto* none = member(*object, "none"); none && *none == true) {
        co_return nothing_found();
    }
    // An "answer" that is not a string is passed over, and the object is then treated as a request
    // for lookups.
    if (const auto* answer = member(*object, "answer"); answer && answer->is_string()) {
        const auto text = trim(answer->get_ref<const std::string&>());
        if (text.empty()) {
            co_return nothing_found();
        }
        const auto* general = member(*object, "general");
        co_return AgentAnswer{.answer = std::string(text),
                              .sources = sources(member(*object, "sources")),
                              .steps = step_,
                              .general = general && *general == true};
    }
    // No later step could use the results, so lookups asked for now are not run.
    if (last_) {
        co_return nothing_found();
    }

    auto queries = strings(member(*object, "search"));
    // Queries past the eighth are dropped without telling the model.
    if (queries.size() > kMaxQueries) {
        queries.resize(kMaxQueries);
    }
    const auto reads = strings(member(*object, "read"));
    const auto transcripts = strings(member(*object, "read_transcript"));
    // Gathers the results of all three kinds in one turn. Searches run first, and what they spend
    // lowers the room left for the reads after them.
    std::string observation;
    (void)co_await spawn(search(queries, observation));
    (void)co_await spawn(read(reads, false, observation));
    (void)co_await spawn(read(transcripts, true, observation));
    // An object that asks for nothing gets one correction; the next unusable object ends the run,
    // since repeating the note could use up the remaining steps.
    if (queries.empty() && reads.empty() && transcripts.empty()) {
        if (noted_) {
            co_return nothing_found();
        }
        observation += kEmptyObjectNote;
        noted_ = true;
    }
    turns_.push_back(std::move(observation));
    co_return std::nullopt;
}

Task<void> Run::search(const std::vector<std::string>& queries, std::string& out) {
    if (queries.empty()) {
        co_return;
    }
    report("search", join(queries, " · "));
    for (const auto& query : queries) {
        out += std::format("## Search: {}\n", query);
        const auto found = co_await library_->search(query, kPassagesPerQuery);
        // A failed search reads the same to the model as an empty one and does not end the run.
        if (!found || found->empty()) {
            out += "(nothing found for this)\n\n";
            continue;
        }
        for (const auto& passage : *found) {
            const auto label = passage.heading.empty()
                                   ? passage.file
                                   : std::format("{} › {}", passage.file, passage.heading);
            auto snippet = std::string(first_chars(passage.text, kSnippetChars));
            out += std::format("- \"{}\"\n{}\n\n", label, snippet);
            // Stored under the file name, not the label with its heading, because sources() looks
            // texts up by file. given_ is left alone, so the file can still be read in full after
            // a snippet of it was shown.
            give(passage.file, std::move(snippet));
        }
    }
}

Task<void> Run::read(const std::vector<std::string>& names, bool transcript, std::string& out) {
    if (names.empty()) {
        co_return;
    }
    const std::string_view verb = transcript ? "transcript" : "read";
    report(verb, join(names, " · "));
    for (const auto& asked : names) {
        std::string name = asked;
        // The live text is not a catalog entry, so its name is taken as it is. Other names are
        // replaced by the catalog's own spelling, which lets two spellings of one file count as
        // the same in given_.
        if (asked != kLiveName) {
            if (const auto* entry = resolve(entries_, asked)) {
                name = entry->name;
            }
        }
        // Recorded before the read, so a name listed twice in one reply is fetched once.
        if (!given_.emplace(name, transcript).second) {
            out += std::format("## {}: \"{}\"\n(already given above)\n\n", verb, name);
            continue;
        }
        std::optional<std::string> text;
        if (name == kLiveName) {
            if (!live_.empty()) {
                text = live_;
            }
        } else {
            auto library = library_;
            auto found = co_await spawn_blocking(
                [library, name, transcript] { return library->read(name, transcript); });
            if (found && *found) {
                text = std::move((*found)->text);
            }
        }
        if (!text) {
            out += std::format("## {}: \"{}\"\n({})\n\n", verb, name,
                               transcript ? "no transcript was kept for this file"
                                          : "no such file in the catalog; use the names exactly "
                                            "as listed");
            continue;
        }
        // The values are unsigned; without the comparison, a run over its budget would wrap round
        // to a huge remainder.
        const auto left = request_.total_limit > used_ ? request_.total_limit - used_ : 0;
        // With total_limit 60000, file_limit 20000 and 58500 used, 1500 are left, raised to 4000
        // so that the read is still useful. With 10000 used, 50000 are left and file_limit cuts
        // that to 20000. The budget can thus be overrun, which makes the next step the last.
        const auto cap = std::min(std::max(left, kMinReadChars), request_.file_limit);
        if (char_count(*text) > cap) {
            *text = std::string(first_chars(*text, cap)) +
                    std::format("\n[... cut here: the file is longer than {} characters]", cap);
        }
        out += std::format("## {}: \"{}\"\n{}\n\n", verb, name, *text);
        give(name, std::move(*text));
    }
}

// Accepts a bare file name or an object with "file" and an optional "quote"; other elements, and
// names that match neither the live text nor the catalog, are dropped. The order is kept and
// repeated files are not merged.
std::vector<Passage> Run::sources(const json* value) const {
    std::vector<Passage> out;
    if (!value || !value->is_array()) {
        return out;
    }
    for (const auto& element : *value) {
        std::string file;
        std::string quote;
        if (element.is_string()) {
            file = element.get<std::string>();
        } else if (element.is_object()) {
            file = string_member(element, "file");
            quote = string_member(element, "quote");
        } else {
            continue;
        }
        file = std::string(trim(file));
        quote = std::string(trim(quote));
        if (file.empty()) {
            continue;
        }
        Passage passage{.heading = "", .score = 1.0};
        if (file == kLiveName) {
            passage.file = file;
            passage.project = kLiveProject;
        } else if (const auto* entry = resolve(entries_, file)) {
            passage.file = entry->name;
            passage.project = entry->project;
        } else {
            continue;
        }
        if (!quote.empty()) {
            passage.text = std::move(quote);
        } else {
            // Without a quote, the passage shows the start of the first text given for that file,
            // be it a snippet, the full text or a transcript. If none was given, the source is
            // still listed, with empty text.
            const auto given = std::ranges::find(given_texts_, passage.file,
                                                 &std::pair<std::string, std::string>::first);
            if (given != given_texts_.end()) {
                passage.text = std::string(first_chars(given->second, kQuoteChars));
            }
        }
        out.push_back(std::move(passage));
    }
    return out;
}

} // namespace

Future<AgentAnswer> research(std::shared_ptr<Model> model, std::shared_ptr<Library> library,
                             AgentRequest request) {
    // Shared ownership lets the run outlive this call, which returns before the answer is there.
    auto run = std::make_shared<Run>(std::move(model), std::move(library), std::move(request));
    return spawn(Run::body(std::move(run)));
}

} // namespace pelnor::agent
