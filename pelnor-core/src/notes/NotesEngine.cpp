/*
 * Turns the caption lines of a running meeting into minutes and key points and renders them as
 * Markdown. add_line() queues lines in state_.pending; tick() runs one tick_body() at a time,
 * which sends a due batch to the model, stores the answer as a segment and then lets
 * key_points_body() renew the key points. No lock is held during a model request, so each result
 * is stored only if the generation and edits counters still match those noted before it.
 * stateMutex_ guards state_, and where paceMutex_ is needed as well it is taken second; the
 * opposite order could deadlock. The dirty flag tells the caller of tick() that markdown() has
 * something new.
 */
#include "notes/NotesEngine.h"

#include "runtime/Join.h"

#include "notes/ClockText.h"
#include "notes/NotesLabels.h"
#include "notes/ReplaceName.h"
#include "notes/TimeLinks.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/UserFolders.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <limits>
#include <system_error>

namespace pelnor {

namespace {

constexpr double kSilenceSecs = 45.0;
constexpr double kFirstSegmentSecs = 60.0;
constexpr std::size_t kSegmentLines = 40;
constexpr double kMinutesTimeoutSecs = 30.0;
constexpr double kKeyPointsTimeoutSecs = 45.0;
constexpr double kUnavailableRetrySecs = 10.0;
constexpr double kErrorRetrySecs = 20.0;
// The recent count must not exceed the limit: key_points_body() steps back that many entries from
// the end, and does so only when there are more entries than the limit.
constexpr std::size_t kAllSegmentsLimit = 40;
constexpr std::size_t kRecentSegments = 20;

constexpr std::string_view kKeyNotSet = "未配置 API Key，无法生成笔记 / API key not set";
constexpr std::string_view kRefusedBlock =
    "> ⚠️ 这部分被安全策略拒绝整理，保留原文 / refused by the guardrail, raw lines kept\n";

// Tied to the code in two places: minutes_user() writes the [HH:MM:SS] that rule 8 speaks of, and
// is_none() looks for the NONE of rule 7. with_glossary() fills the placeholders. {OTHER_LANGUAGE}
// directly follows a full stop, so its replacement brings its own leading space or is empty.
constexpr std::string_view kMinutesPrompt =
    "You write running meeting minutes from a live speech transcript, one segment at a time.\n"
    "\n"
    "You get: the minutes of the previous segment (context only) and the raw transcript of the "
    "newest segment.\n"
    "Write the minutes for the NEWEST segment only.\n"
    "\n"
    "Rules:\n"
    "1. 1 to 5 bullets. Each bullet one concrete point: what was discussed, proposed, decided or "
    "asked.\n"
    "2. Prefix decisions with \"**Decision:**\", action items with \"**Action:**\" (owner and "
    "deadline if mentioned), open questions with \"**Question:**\". Write these labels in "
    "{LANGUAGE} (Chinese: 决定 / 待办 / 问题).\n"
    "3. Write in {LANGUAGE}.{OTHER_LANGUAGE}\n"
    "4. Clean up fillers, repetition and speech-to-text errors. Do not invent anything not in the "
    "transcript.\n"
    "5. Do not repeat points already in the previous segment unless there is new information.\n"
    "6. Output markdown bullets only, no heading, no preamble.\n"
    "7. If the segment has no substantive content (greetings, noise, chit-chat), output exactly "
    "NONE.\n"
    "8. Every transcript line starts with its time as [HH:MM:SS]. End each bullet with the time "
    "of the line it mainly comes from, in parentheses, e.g. (10:42:15). Use the time exactly as "
    "given.";

constexpr std::string_view kKeyPointsPrompt =
    "You maintain the \"key points so far\" section of live meeting notes.\n"
    "\n"
    "You get the running segment minutes of the meeting so far (and the previous key points, if "
    "any).\n"
    "Output, in {MINUTES_LANGUAGE}:\n"
    "- 3 to 8 bullets with the most important points so far, most important first\n"
    "- then a line \"**Decisions**\" followed by bullets, if any decisions were made\n"
    "- then a line \"**Action items**\" followed by bullets (owner, deadline), if any\n"
    "Write these two labels in {MINUTES_LANGUAGE} (Chinese: 决定 / 待办). Omit a list if it is "
    "empty.\n"
    "Keep the (HH:MM:SS) time reference from the minutes at the end of each bullet where one "
    "applies.\n"
    "Markdown only. No other headings, no preamble, no repetition between lists.";

// Continues behind the inserted text, so a language name that contains the placeholder cannot make
// it loop. `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Only the bare word counts, in upper or lower case: "None" matches, "NONE." does not and would be
// kept as minutes.
bool is_none(std::string_view reply) {
    return reply.size() == 4 && std::equal(reply.begin(), reply.end(), "none", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
}

std::uint32_t count32(std::size_t n) {
    return static_cast<std::uint32_t>(n);
}

// The minutes of a reply: trimmed, and empty for NONE.
std::string minutes_of(std::string_view reply) {
    const auto trimmed = trim(reply);
    return is_none(trimmed) ? std::string() : std::string(trimmed);
}

} // namespace

// The engine has to be owned by a shared_ptr, because tick() calls shared_from_this() to stay
// alive while its request runs.
std::shared_ptr<NotesEngine> NotesEngine::create(std::string uiLang, std::shared_ptr<Clock> clock) {
    return std::make_shared<NotesEngine>(Private{}, std::move(uiLang), std::move(clock));
}

NotesEngine::NotesEngine(Private, std::string uiLang, std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), ui_lang_(std::move(uiLang)) {}

std::string_view NotesEngine::minutes_prompt() {
    return kMinutesPrompt;
}

std::string_view NotesEngine::key_points_prompt() {
    return kKeyPointsPrompt;
}

// A line goes into two lists: closing a segment takes it out of pending, while the copy in lines
// stays.
void NotesEngine::add_line(std::string_view text) {
    const auto trimmed = trim(text);
    if (trimmed.empty()) {
        return;
    }
    const double now = clock_->now();
    std::lock_guard lock(stateMutex_);
    state_.pending.push_back({now, std::string(trimmed)});
    state_.lines.push_back({now, std::string(trimmed)});
    // The first waiting line of a meeting without segments changes the document from empty to the
    // collecting note. Lines after it do not set the flag.
    if (state_.segments.empty() && state_.pending.size() == 1) {
        state_.dirty = true;
    }
}

Future<bool> NotesEngine::tick() {
    // The order of the two tests matters: during finalizing, the exchange is not reached. Were
    // ticking_ set there, nothing on this path would clear it and later ticks would do no work.
    if (finalizing_.load() || ticking_.exchange(true)) {
        return Future<bool>::ready_with(take_dirty());
    }
    auto self = shared_from_this();
    Promise<bool> promise;
    // The body may end while it holds the state lock, so the ending runs as a job of its own.
    spawn(tick_body(self)).then([self, promise](const CoreResult<void>& result) {
        runtime().post([self, promise, result] {
            if (!result) {
                log_warn("[notes] tick failed: {}", result.error().display());
            }
            // Cleared before the promise is set, so that a caller who answers the result with
            // another tick() can start a new body.
            self->ticking_.store(false);
            promise.set(self->take_dirty());
        });
    });
    return promise.future();
}

// Reads and clears the flag under one lock, so a change is reported by one tick result and not
// repeated by the next.
bool NotesEngine::take_dirty() {
    std::lock_guard lock(stateMutex_);
    return std::exchange(state_.dirty, false);
}

// Hands out a shared reference, so a request under way keeps its model even when set_llm() puts
// another in place.
std::shared_ptr<ChatModel> NotesEngine::model() const {
    std::lock_guard lock(llmMutex_);
    return llm_;
}

// Called with stateMutex_ held. One line alone is never sent, two wait for silence, and from three
// on the segment interval counts too. Take lines at 0, 20 and 50 seconds: without an earlier
// segment they are due at 60, otherwise at 95, when 45 seconds of silence have passed, unless the
// interval ends sooner.
bool NotesEngine::segment_due(const State& state, double now) const {
    const auto n = state.pending.size();
    if (n == 0) {
        return false;
    }
    if (n >= kSegmentLines) {
        return true;
    }
    if (n == 1) {
        return false;
    }
    const double first = state.pending.front().time;
    const double last = state.pending.back().time;
    if (n == 2) {
        return now - last >= kSilenceSecs;
    }
    std::lock_guard paceLock(paceMutex_);
    return now - first >= pace_.segment_interval || now - last >= kSilenceSecs ||
           (now - first >= kFirstSegmentSecs && state.segments.empty());
}

// The line times are written in the form the prompt tells the model to copy to the end of its
// bullets. Without previous minutes, the context part and its divider are left out.
std::string NotesEngine::minutes_user(const std::vector<NotesLine>& lines,
                                      const std::string& previous) const {
    std::string user;
    if (!previous.empty()) {
        user = std::format("Previous segment minutes (context only, do not repeat):\n{}\n\n---\n\n",
                           previous);
    }
    std::vector<std::string> written;
    written.reserve(lines.size());
    for (const auto& line : lines) {
        written.push_back(std::format("[{}] {}", clock_secs(line.time), line.text));
    }
    user += std::format("Transcript of the newest segment:\n{}", join(written, "\n"));
    return user;
}

// Static, with the engine passed by value, so that the coroutine's own copy keeps it alive across
// every co_await.
Task<void> NotesEngine::tick_body(std::shared_ptr<NotesEngine> self) {
    const double now = self->clock_->now();
    std::vector<NotesLine> batch;
    std::uint64_t generation = 0;
    std::uint64_t edits = 0;
    {
        std::lock_guard lock(self->stateMutex_);
        if (now < self->state_.retry_at || !self->segment_due(self->state_, now)) {
            co_return;
        }
        // The batch is a copy and pending stays as it is until an answer is merged. A failed
        // request thus loses no lines; a later tick sends them again together with newer ones.
        batch = self->state_.pending;
        generation = self->state_.generation;
        edits = self->state_.edits;
    }

    auto model = self->model();
    if (!model || !model->available()) {
        std::lock_guard lock(self->stateMutex_);
        // The message is put into the state once per set_llm(), so that the repeated checks do not
        // mark the document as changed each time.
        if (!self->state_.key_error_shown) {
            self->state_.key_error_shown = true;
            self->state_.last_error = kKeyNotSet;
            self->state_.dirty = true;
        }
        self->state_.retry_at = now + kUnavailableRetrySecs;
        co_return;
    }

    std::string previous;
    {
        std::lock_guard lock(self->stateMutex_);
        if (!self->state_.segments.empty()) {
            previous = self->state_.segments.back().text;
        }
    }

    const auto system = self->with_glossary(kMinutesPrompt);
    const auto reply =
        co_await model->chat(system, self->minutes_user(batch, previous), kMinutesTimeoutSecs);

    // reset() raises generation and forget_after() raises edits, so either one makes the answer
    // worthless. Must be called with stateMutex_ held, in the same locked section as the write
    // that depends on it.
    const auto stale = [&] {
        return self->state_.generation != generation || self->state_.edits != edits;
    };
    // Merges a closed segment: the batch leaves the front of pending, lines that arrived
    // during the request stay.
    const auto close_segment = [&](std::string text, bool refused, bool append) {
        auto& st = self->state_;
        // Needs stateMutex_ and a stale() check just before it. Lines are added at the back only,
        // so with both counters unchanged the first batch.size() entries are still the ones that
        // were sent.
        st.pending.erase(st.pending.begin(),
                         st.pending.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(batch.size(), st.pending.size())));
        if (append) {
            st.segments.push_back(
                {std::move(text), batch.front().time, batch.back().time, refused});
            // Key points are not drawn from refused segments, so these do not count as new
            // material.
            if (!refused) {
                st.segments_since_key_points += 1;
            }
        }
        st.lines_processed += count32(batch.size());
        st.updated = clock_secs(now);
        st.last_error.clear();
        // document() prefers final notes to segments; clearing them brings the running minutes
        // back into view.
        st.final_notes.clear();
        st.dirty = true;
    };

    if (reply) {
        const auto minutes = minutes_of(*reply);
        {
            std::lock_guard lock(self->stateMutex_);
            if (stale()) {
                co_return;
            }
            // An answer of NONE still takes the batch out of pending and counts its lines as
            // processed, but adds no segment. Left in pending, the same small talk would be sent
            // again.
            close_segment(minutes, false, !minutes.empty());
        }
        // The segment is already stored at this point, so a failure in the key points cannot undo
        // it. The wait keeps ticking_ set until they are done.
        if (!minutes.empty()) {
            (void)co_await spawn(key_points_body(self, model, now));
        }
        co_return;
    }

    const auto& error = reply.error();
    if (error.kind() == CoreError::Kind::Refused) {
        {
            std::lock_guard lock(self->stateMutex_);
            // Checked before the halves are sent, to spare two requests whose answers could not be
            // used.
            if (stale()) {
                co_return;
            }
        }
        log_warn("[notes] segment refused by the model, trying halves: {}", error.message());
        // Splitting saves the minutes of the half that was not the reason for the refusal. Five
        // lines become two and three.
        const auto half = batch.size() / 2;
        const std::vector<std::vector<NotesLine>> halves{
            {batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(half)},
            {batch.begin() + static_cast<std::ptrdiff_t>(half), batch.end()}};
        std::vector<std::string> parts;
        bool refused = false;
        for (const auto& lines : halves) {
            if (lines.empty()) {
                continue;
            }
            const auto answer =
                co_await model->chat(system, self->minutes_user(lines, {}), kMinutesTimeoutSecs);
            if (answer) {
                auto minutes = minutes_of(*answer);
                if (!minutes.empty()) {
                    parts.push_back(std::move(minutes));
                }
                continue;
            }
            // A half that gets no answer, whatever the error, is kept as raw lines under the
            // notice. The whole segment then counts as refused, including the minutes of the other
            // half.
            refused = true;
            std::vector<std::string> raw;
            for (const auto& line : lines) {
                raw.push_back("- " + line.text);
            }
            parts.push_back(std::string(kRefusedBlock) + join(raw, "\n"));
        }
        std::lock_guard lock(self->stateMutex_);
        if (stale()) {
            co_return;
        }
        // No key points are asked for on this path. What an unrefused segment added to the counter
        // remains, so the next segment that closes with minutes brings it in.
        close_segment(join(parts, "\n\n"), refused, true);
        co_return;
    }

    if (error.kind() != CoreError::Kind::Unavailable) {
        log_warn("[notes] segment error: {}", error.display());
    }
    std::lock_guard lock(self->stateMutex_);
    if (stale()) {
        co_return;
    }
    // An Unavailable error carries a message meant for the user, so it is shown unchanged and not
    // logged. Other errors get a heading and the longer pause. Both pauses count from the start of
    // the tick.
    if (error.kind() == CoreError::Kind::Unavailable) {
        self->state_.last_error = error.message();
        self->state_.retry_at = now + kUnavailableRetrySecs;
    } else {
        self->state_.last_error =
            std::format("笔记更新失败 / notes update failed: {}", error.display());
        self->state_.retry_at = now + kErrorRetrySecs;
    }
    self->state_.dirty = true;
}

Task<void> NotesEngine::key_points_body(std::shared_ptr<NotesEngine> self,
                                        std::shared_ptr<ChatModel> model, double now) {
    std::vector<Segment> segments;
    std::string previous;
    std::uint64_t generation = 0;
    std::uint64_t edits = 0;
    {
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        // The interval applies only once key points exist; the first ones are requested as soon as
        // a segment offers material.
        if (!st.key_points.empty()) {
            std::lock_guard paceLock(self->paceMutex_);
            if (now - st.key_points_at < self->pace_.keypoints_interval) {
                co_return;
            }
        }
        // Without new minutes since the last answer, a request would only reword the same points.
        if (st.segments_since_key_points == 0) {
            co_return;
        }
        segments = st.segments;
        previous = st.key_points;
        generation = st.generation;
        edits = st.edits;
    }
    std::vector<std::string> kept;
    for (const auto& segment : segments) {
        if (!segment.refused) {
            kept.push_back(segment.text);
        }
    }
    if (kept.empty()) {
        co_return;
    }
    std::string user;
    // Up to 40 segments are sent in full. With 41, only the 22nd to the 41st go along, and the
    // previous key points stand in for the first 21.
    if (kept.size() <= kAllSegmentsLimit) {
        if (!previous.empty()) {
            user = std::format("Previous key points:\n{}\n\n---\n\n", previous);
        }
        user += std::format("Segment minutes so far:\n{}", join(kept, "\n\n"));
    } else {
        const std::vector<std::string> recent(kept.end() - kRecentSegments, kept.end());
        user = std::format(
            "Previous key points:\n{}\n\n---\n\nMinutes of the most recent segments:\n{}", previous,
            join(recent, "\n\n"));
    }
    const auto reply =
        co_await model->chat(self->with_glossary(kKeyPointsPrompt), user, kKeyPointsTimeoutSecs);
    // The time and the counter stay as they were, so the next closed segment with minutes tries
    // again without waiting for a new interval.
    if (!reply) {
        log_warn("[notes] key points error: {}", reply.error().display());
        co_return;
    }
    const auto trimmed = trim(*reply);
    std::lock_guard lock(self->stateMutex_);
    // Key points drawn from segments that forget_after dropped meanwhile would bring the
    // forgotten part back.
    if (self->state_.generation != generation || self->state_.edits != edits || trimmed.empty()) {
        co_return;
    }
    self->state_.key_points = std::string(trimmed);
    self->state_.key_points_at = now;
    self->state_.segments_since_key_points = 0;
    self->state_.dirty = true;
}

// Raises values that are too small instead of rejecting them: 10 and 300 become 30 and 300.
void NotesEngine::set_pace(double segmentIntervalSecs, double keypointsIntervalSecs) {
    // std::fmax gives the other argument for a NaN, which is the minimum here.
    std::lock_guard lock(paceMutex_);
    pace_.segment_interval = std::fmax(segmentIntervalSecs, 30.0);
    pace_.keypoints_interval = std::fmax(keypointsIntervalSecs, 60.0);
}

// The model is swapped before the retry time is cleared, so a tick that finds the pause gone also
// finds the new model. The two locks are taken one after the other, not nested.
void NotesEngine::set_llm(std::shared_ptr<ChatModel> llm) {
    {
        std::lock_guard lock(llmMutex_);
        llm_ = std::move(llm);
    }
    std::lock_guard lock(stateMutex_);
    state_.key_error_shown = false;
    state_.retry_at = 0.0;
}

// Affects later prompts only and leaves the document alone, so nothing is marked dirty. A blank
// name means that the minutes follow the language of the transcript.
void NotesEngine::set_language(std::string_view name) {
    std::lock_guard lock(languageMutex_);
    language_ = std::string(trim(name));
}

void NotesEngine::set_ui_lang(std::string lang) {
    {
        std::lock_guard lock(uiLangMutex_);
        ui_lang_ = std::move(lang);
    }
    std::lock_guard lock(stateMutex_);
    // The labels in the document depend on this language, so the text changes although the notes
    // do not.
    state_.dirty = true;
}

void NotesEngine::set_glossary(std::vector<std::string> terms) {
    std::lock_guard lock(glossaryMutex_);
    glossary_ = std::move(terms);
}

// Fills the placeholders of either prompt; one that a prompt lacks is simply not found. {LANGUAGE}
// does not match inside {MINUTES_LANGUAGE}, because the search includes the opening brace. The
// glossary is appended after the replacements, so its terms are not searched for placeholders.
std::string NotesEngine::with_glossary(std::string_view prompt) const {
    std::string language;
    {
        std::lock_guard lock(languageMutex_);
        language = std::string(trim(language_));
    }
    std::string out(prompt);
    if (!language.empty()) {
        replace_all(out, "{LANGUAGE}", language);
        replace_all(out, "{MINUTES_LANGUAGE}", language);
        replace_all(out, "{OTHER_LANGUAGE}",
                    std::format(" The transcript may be in another language: write in {} all the "
                                "same, it is the language the reader reads. Keep the names of "
                                "people, companies and products as the transcript has them, and "
                                "terms of the trade that are normally left untranslated.",
                                language));
    } else {
        replace_all(out, "{LANGUAGE}", "the language of the transcript");
        replace_all(out, "{MINUTES_LANGUAGE}", "the language of the minutes");
        replace_all(out, "{OTHER_LANGUAGE}", "");
    }
    std::lock_guard lock(glossaryMutex_);
    if (glossary_.empty()) {
        return out;
    }
    return std::format("{}\n\nGlossary: write these names and terms exactly like this, and treat "
                       "near-homophones in the transcript as them: {}",
                       out, join(glossary_, ", "));
}

// Covers waiting lines as well as finished text, so later requests and the document use the same
// name. One lock spans the whole change, and markdown() cannot see it half done.
void NotesEngine::rename_speaker(std::string_view old, std::string_view new_name) {
    std::lock_guard lock(stateMutex_);
    auto& st = state_;
    const auto rename = [&](std::string& text) { text = replace_name(text, old, new_name); };
    for (auto& line : st.pending) {
        rename(line.text);
    }
    for (auto& line : st.lines) {
        rename(line.text);
    }
    for (auto& segment : st.segments) {
        rename(segment.text);
    }
    rename(st.key_points);
    rename(st.final_notes);
    rename(st.partial);
    st.dirty = true;
}

void NotesEngine::forget_after(double ts) {
    const double now = clock_->now();
    std::lock_guard lock(stateMutex_);
    auto& st = state_;
    const auto late = [ts](const NotesLine& line) { return line.time >= ts; };
    std::erase_if(st.pending, late);
    std::erase_if(st.lines, late);
    // A segment is judged by its end and goes as a whole: with `ts` at 150, one that runs from 100
    // to 160 is dropped, although its line at 120 stays in lines.
    const auto removed =
        std::erase_if(st.segments, [ts](const Segment& segment) { return segment.end >= ts; });
    if (removed > 0 || !st.key_points.empty()) {
        // Key points cannot be split by time, so they are cleared altogether. Setting the counter
        // to the remaining segments lets the next request rebuild them from all that is left.
        st.key_points.clear();
        st.key_points_at = 0.0;
        st.segments_since_key_points = count32(st.segments.size());
    }
    st.final_notes.clear();
    st.updated = clock_secs(now);
    // Makes requests under way discard their answers, which may rest on the lines just removed.
    st.edits += 1;
    st.dirty = true;
}

void NotesEngine::reset() {
    std::lock_guard lock(stateMutex_);
    reset_locked();
}

// The caller holds stateMutex_. Both counters are carried over the fresh State, since starting
// again at zero could match the numbers a running request has noted and let its answer into the
// new meeting.
void NotesEngine::reset_locked() {
    const auto generation = state_.generation + 1;
    const auto edits = state_.edits;
    state_ = State{};
    state_.generation = generation;
    state_.edits = edits;
    state_.dirty = true;
}

NotesStats NotesEngine::stats() const {
    std::lock_guard lock(stateMutex_);
    return {count32(state_.lines_processed), count32(state_.segments.size()),
            count32(state_.pending.size()), finalizing_.load(), state_.last_error};
}

// A failure to create the folder is not reported here; the path is returned either way, and the
// error shows when something is written to it.
std::string NotesEngine::documents_dir() {
    const auto dir = UserFolders::documents() / "Pelnor";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir.string();
}

// Copies the language and releases its lock before taking the state lock, so the two are never
// held together here.
std::string NotesEngine::markdown() const {
    std::string uiLang;
    {
        std::lock_guard lock(uiLangMutex_);
        uiLang = ui_lang_;
    }
    std::lock_guard lock(stateMutex_);
    return document(state_, uiLang);
}

// Needs stateMutex_ held by the caller. The first state that applies decides the view: finalizing,
// then final notes, then segments, then an error, then the collecting note. With nothing to show,
// the text is empty.
std::string NotesEngine::document(const State& st, std::string_view uiLang) const {
    const auto& labels = NotesLabels::for_language(uiLang);
    if (finalizing_.load()) {
        const auto statusPart = st.status.empty() ? std::string() : " · " + st.status;
        if (st.partial.empty()) {
            return std::format("> ⏳ {}{}", labels.finalizing, statusPart);
        }
        return std::format("> ⏳ {}{}\n\n{}", labels.finalizing, statusPart, st.partial);
    }
    if (!st.final_notes.empty()) {
        return std::format("*{} `{}`*\n\n{}", labels.saved, st.final_path,
                           link_times(st.final_notes, st.final_base));
    }
    if (!st.segments.empty()) {
        std::vector<std::string> parts;
        auto status =
            std::format("*{} {} · {} {} · {} {}", labels.updated, st.updated, st.lines_processed,
                        labels.lines, st.segments.size(), labels.segments);
        if (!st.pending.empty()) {
            status += std::format(" · {} {}", st.pending.size(), labels.pending);
        }
        status += "*";
        parts.push_back(std::move(status));
        // The error stands above the notes without replacing them, so minutes already written stay
        // readable while updates fail.
        if (!st.last_error.empty()) {
            parts.push_back(std::format("> ⚠️ {}", st.last_error));
        }
        if (!st.key_points.empty()) {
            parts.push_back(std::format("## {}\n\n{}", labels.keyPoints,
                                        link_times(st.key_points, st.segments.front().start)));
        }
        std::vector<std::string> entries;
        for (const auto& segment : st.segments) {
            // The heading shows hours and minutes, while its link carries the start in whole
            // seconds, cut in the same way as for the clock text.
            entries.push_back(std::format("### [{}](pelnor://t/{})–{}\n\n{}", clock(segment.start),
                                          static_cast<long long>(std::trunc(segment.start)),
                                          clock(segment.end),
                                          link_times(segment.text, segment.start)));
        }
        parts.push_back(std::format("## {}\n\n{}", labels.minutes, join(entries, "\n\n")));
        return join(parts, "\n\n");
    }
    // Reached only without segments; an error takes precedence over the note that lines are being
    // collected.
    if (!st.last_error.empty()) {
        return std::format("> ⚠️ {}", st.last_error);
    }
    if (!st.pending.empty()) {
        return std::format("> {}", labels.collecting);
    }
    return {};
}

} // namespace pelnor
