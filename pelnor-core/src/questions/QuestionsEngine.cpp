/*
 * Finds the questions in a running transcript and keeps the list of items that the answer tasks
 * fill in. Lines wait in state_.pending until a tick takes them as one chunk; tick_body passes it
 * through detect, pushes what is new and starts answer_all for it. Nothing here runs on a timer,
 * so the caller has to keep calling tick. The generation and lines_epoch counters are copied
 * before a model request and compared after it, which keeps results for a past session or for
 * forgotten lines out. Where both are held, stateMutex_ is locked before inFlightMutex_.
 */
#include "questions/QuestionsEngine.h"

#include "runtime/Join.h"

#include "notes/ReplaceName.h"
#include "questions/QuestionPrompts.h"
#include "questions/QuestionText.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cmath>
#include <format>

namespace pelnor {

namespace {

// A line received at second 100 serves as context until the clock passes 220.
constexpr double kWindowSecs = 120.0;
constexpr double kMinCheckIntervalSecs = 3.0;
// These two hold back rechecks as well as checks. Both end early when set_llm or reset puts
// retry_at back to 0.
constexpr double kUnavailableRetrySecs = 10.0;
constexpr double kErrorRetrySecs = 20.0;
constexpr double kClassifierTimeoutSecs = 15.0;
constexpr double kExtractTimeoutSecs = 30.0;

constexpr std::string_view kKeyNotSet = "未配置 API Key / API key not set";

// The run of ASCII letters that opens the upper-cased reply.
std::string verdict(std::string_view reply) {
    // "Yes, one." gives YES. "Yesterday" gives YESTERDAY, which detect doesn't take for a yes, and
    // a reply that opens with a quote mark gives an empty run, which counts as a no.
    const auto upper = to_upper(reply);
    const auto rest = trim_start(upper);
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= 'A' && rest[n] <= 'Z') {
        ++n;
    }
    return std::string(rest.substr(0, n));
}

} // namespace

std::shared_ptr<QuestionsEngine> QuestionsEngine::create(std::shared_ptr<Clock> clock) {
    return std::make_shared<QuestionsEngine>(Private{}, std::move(clock));
}

QuestionsEngine::QuestionsEngine(Private, std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
    // The interval counts from creation, so the first check comes a full interval later and not on
    // the first tick.
    state_.last_check = clock_->now();
}

void QuestionsEngine::add_line(std::string_view text) {
    const auto trimmed = trim(text);
    if (trimmed.empty()) {
        return;
    }
    const double now = clock_->now();
    std::lock_guard lock(stateMutex_);
    // Each line is stored twice: pending holds it until one check takes it, while recent keeps it
    // with its time as context for later checks.
    state_.pending.emplace_back(trimmed);
    state_.recent.emplace_back(now, std::string(trimmed));
    while (!state_.recent.empty() && state_.recent.front().first < now - kWindowSecs) {
        state_.recent.pop_front();
    }
}

Future<bool> QuestionsEngine::tick() {
    // One tick_body runs at a time. A tick that comes too early still hands out the changes noted
    // so far, such as an answer that has just landed.
    if (ticking_.exchange(true)) {
        return Future<bool>::ready_with(take_dirty());
    }
    auto self = shared_from_this();
    Promise<bool> promise;
    // The body may end while it holds the state lock, so the ending runs as a job of its own.
    spawn(tick_body(self)).then([self, promise](const CoreResult<void>&) {
        // The flag is cleared before the promise is set, so a caller that ticks again on getting
        // the result starts a real tick.
        runtime().post([self, promise] {
            self->ticking_.store(false);
            promise.set(self->take_dirty());
        });
    });
    return promise.future();
}

// Reading and clearing under one lock means that a change made meanwhile is either in this result
// or left for the next tick.
bool QuestionsEngine::take_dirty() {
    std::lock_guard lock(stateMutex_);
    return std::exchange(state_.dirty, false);
}

std::shared_ptr<ChatModel> QuestionsEngine::usable_model() const {
    std::shared_ptr<ChatModel> model;
    {
        std::lock_guard lock(llmMutex_);
        model = llm_;
    }
    // available() is asked outside the lock, so a slow reply can't hold up set_llm. The shared
    // pointer keeps the model alive for its user even when it is replaced meanwhile.
    return model && model->available() ? model : nullptr;
}

std::shared_ptr<agent::Model> QuestionsEngine::agent_model() const {
    std::lock_guard lock(llmMutex_);
    return agent_model_;
}

std::shared_ptr<PassageSource> QuestionsEngine::kb() const {
    std::lock_guard lock(kbMutex_);
    return kb_;
}

std::string QuestionsEngine::language() const {
    std::lock_guard lock(languageMutex_);
    return language_;
}

Task<void> QuestionsEngine::tick_body(std::shared_ptr<QuestionsEngine> self) {
    const double now = self->clock_->now();
    std::vector<std::uint32_t> rechecks;
    std::vector<std::string> chunk;
    std::string newText;
    std::string window;
    std::uint64_t epoch = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        if (now >= st.retry_at) {
            for (const auto& item : st.items) {
                // answer_item sets recheckAt when it puts an answer off. An item being answered
                // has another status and isn't picked.
                if (item.status == "waiting" && item.recheckAt <= now) {
                    rechecks.push_back(item.id);
                }
            }
        }
    }
    // The task starts after the lock is released because it needs the same lock. It isn't awaited,
    // so slow answers don't keep later ticks from checking new lines.
    if (!rechecks.empty() && self->auto_answer_.load()) {
        (void)spawn(answer_all(self, std::move(rechecks), false));
    }
    {
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        // With an interval of 10 and the last check at 100, a tick at 108 ends here and the lines
        // gather in pending; a tick at 110 goes on.
        if (now < st.retry_at || now - st.last_check < st.check_interval) {
            co_return;
        }
        st.last_check = now;
        if (st.pending.empty()) {
            co_return;
        }
        // Copied under the same lock as the lines, so both counters belong to exactly this chunk.
        epoch = st.lines_epoch;
        generation = st.generation;
        // A failed check doesn't put these lines back. Unless they were refused, they stay in
        // recent and can still be part of a later window.
        chunk = std::move(st.pending);
        st.pending.clear();
        newText = join(chunk, " ");
        while (!st.recent.empty() && st.recent.front().first < now - kWindowSecs) {
            st.recent.pop_front();
        }
        std::vector<std::string> texts;
        for (const auto& [time, text] : st.recent) {
            texts.push_back(text);
        }
        // recent is empty here when the pending lines have waited longer than 120 s, for example
        // under a longer check interval. The new lines are then their own context.
        window = texts.empty() ? newText : join(texts, " ");
    }

    auto model = self->usable_model();
    if (!model) {
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        // The notice is given once, until set_llm or reset clears the flag; otherwise every retry
        // would report a change.
        if (!st.key_error_shown) {
            st.key_error_shown = true;
            st.last_error = kKeyNotSet;
            st.dirty = true;
        }
        st.retry_at = now + kUnavailableRetrySecs;
        co_return;
    }

    const auto found = co_await spawn(detect(self, model, newText, window, chunk));
    if (!found) {
        const auto& error = found.error();
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        // The old session's failure is not the new session's error.
        if (st.generation != generation) {
            // forget_after leaves generation alone, so a failure is still reported after it: the
            // error concerns the model, whatever became of the lines.
            co_return;
        }
        // A refusal concerns this text, so no hold is set and the next chunk is tried at the usual
        // interval. Other errors hold everything for 20 s.
        if (error.kind() == CoreError::Kind::Refused) {
            log_warn("[qa] chunk refused by the model, skipped: {}", error.message());
            // Without this, windows of the next 120 s would carry the refused text again. Entries
            // are matched by text, so an equal line said earlier goes too.
            std::erase_if(st.recent, [&](const auto& entry) {
                return std::ranges::find(chunk, entry.second) != chunk.end();
            });
            st.refused_chunks += 1;
            st.last_error = std::format("本机模型安全策略跳过了 {} 段内容，其余照常 / {} "
                                        "chunks skipped by the on-device guardrail, the rest "
                                        "continues",
                                        st.refused_chunks, st.refused_chunks);
        } else {
            log_warn("[qa] {}", error.display());
            st.last_error = std::format("问题提取失败 / extraction failed: {}", error.display());
            st.retry_at = now + kErrorRetrySecs;
        }
        st.dirty = true;
        co_return;
    }

    std::vector<std::uint32_t> added;
    {
        const double pushedAt = self->clock_->now();
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        // A reset or forget_after during the check removed the lines these came from.
        if (st.lines_epoch != epoch) {
            co_return;
        }
        for (const auto& parsed : *found) {
            log_info("[qa] new question: {}", parsed.question);
            // stateMutex_ is already held here and a std::mutex can't be locked twice by one
            // thread, so push_item would not do.
            added.push_back(
                self->push_item_locked(parsed.question, parsed.askedAs, false, pushedAt));
        }
        if (!st.last_error.empty()) {
            st.last_error.clear();
            st.dirty = true;
        }
    }
    if (!added.empty() && self->auto_answer_.load()) {
        (void)spawn(answer_all(self, std::move(added), false));
    }
}

// Makes up to three model requests: a yes or no on the new lines, the extraction from the window,
// and a second extraction if the window is refused. An empty list means no new question; an error
// means that a request failed.
Task<std::vector<ParsedQuestion>> QuestionsEngine::detect(std::shared_ptr<QuestionsEngine> self,
                                                          std::shared_ptr<ChatModel> model,
                                                          std::string newText, std::string window,
                                                          std::vector<std::string> chunk) {
    const bool marked = std::ranges::any_of(
        chunk, [](const std::string& line) { return looks_like_question(line); });
    if (marked) {
        log_info("[qa] question markers in '{}…', skipping the check", first_chars(newText, 40));
    } else {
        const auto reply =
            co_await model->chat(std::string(classifier_prompt()), newText, kClassifierTimeoutSecs);
        if (!reply) {
            co_return std::unexpected(reply.error());
        }
        const auto run = verdict(*reply);
        log_info("[qa] check '{}…' -> {}", first_chars(newText, 40), run);
        if (run != "YES") {
            co_return std::vector<ParsedQuestion>{};
        }
    }

    const auto system = extract_prompt(self->language());
    auto reply = co_await model->chat(system, window, kExtractTimeoutSecs);
    // The older lines may be what was refused, so the new ones get a try alone. With equal texts
    // this would only send the same request again.
    if (!reply && reply.error().kind() == CoreError::Kind::Refused && window != newText) {
        log_warn("[qa] window refused, extracting from the new lines only");
        reply = co_await model->chat(system, newText, kExtractTimeoutSecs);
    }
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    const auto trimmed = trim(*reply);
    if (trimmed.empty() || trimmed == "NONE") {
        co_return std::vector<ParsedQuestion>{};
    }
    // Read after the replies, so questions pushed meanwhile count as known. The window repeats
    // lines of earlier checks, whose questions can come back and are dropped here.
    std::vector<std::string> known = self->questions();
    std::vector<ParsedQuestion> accepted;
    for (auto& parsed : parse_questions(trimmed)) {
        if (!is_duplicate(parsed.question, known)) {
            // Added at once, so a question that stands twice in one reply is accepted once.
            known.push_back(parsed.question);
            accepted.push_back(std::move(parsed));
        }
    }
    co_return accepted;
}

std::uint32_t QuestionsEngine::push_item(std::string question, std::optional<std::string> askedAs,
                                         bool manual) {
    const double now = clock_->now();
    std::lock_guard lock(stateMutex_);
    return push_item_locked(std::move(question), std::move(askedAs), manual, now);
}

std::uint32_t QuestionsEngine::push_item_locked(std::string question,
                                                std::optional<std::string> askedAs, bool manual,
                                                double now) {
    auto& st = state_;
    const auto id = st.next_id++;
    // The wording used in the meeting is kept apart from the item, under the same id, where
    // answer_item looks it up.
    if (askedAs) {
        st.asked_as[id] = std::move(*askedAs);
    }
    QaItem item;
    item.id = id;
    item.question = std::move(question);
    item.status = "pending";
    item.manual = manual;
    item.askedAt = now;
    st.items.push_back(std::move(item));
    st.dirty = true;
    return id;
}

void QuestionsEngine::set_check_interval(double secs) {
    std::lock_guard lock(stateMutex_);
    // fmax returns the other argument when one is NaN. std::max(secs, ...) would keep the NaN, and
    // the interval test in tick_body would then never hold a check back.
    state_.check_interval = std::fmax(secs, kMinCheckIntervalSecs);
}

void QuestionsEngine::set_auto_answer(bool on) {
    auto_answer_.store(on);
}

void QuestionsEngine::set_general_fallback(bool on) {
    general_fallback_.store(on);
}

void QuestionsEngine::set_agent(bool on) {
    agent_.store(on);
}

void QuestionsEngine::set_agent_context(std::string about) {
    std::lock_guard lock(agentContextMutex_);
    agent_context_ = std::move(about);
}

std::string QuestionsEngine::agent_context() const {
    std::lock_guard lock(agentContextMutex_);
    return agent_context_;
}

void QuestionsEngine::set_language(std::string_view name) {
    std::lock_guard lock(languageMutex_);
    language_ = std::string(trim(name));
}

void QuestionsEngine::set_kb(std::shared_ptr<PassageSource> kb) {
    std::lock_guard lock(kbMutex_);
    kb_ = std::move(kb);
}

void QuestionsEngine::set_llm(std::shared_ptr<ChatModel> llm) {
    {
        std::lock_guard lock(llmMutex_);
        llm_ = std::move(llm);
    }
    // Taken after llmMutex_ is released, so the two locks are never nested. The next check still
    // waits for its interval.
    std::lock_guard lock(stateMutex_);
    state_.key_error_shown = false;
    state_.retry_at = 0.0;
}

void QuestionsEngine::set_agent_model(std::shared_ptr<agent::Model> model) {
    std::lock_guard lock(llmMutex_);
    agent_model_ = std::move(model);
}

// Lines, context and items change together, so questions found later are compared with known ones
// under the same name.
void QuestionsEngine::rename_speaker(std::string_view old, std::string_view new_name) {
    std::lock_guard lock(stateMutex_);
    auto& st = state_;
    const auto rename = [&](std::string& text) { text = replace_name(text, old, new_name); };
    for (auto& text : st.pending) {
        rename(text);
    }
    for (auto& entry : st.recent) {
        rename(entry.second);
    }
    for (auto& item : st.items) {
        rename(item.question);
        rename(item.answer);
    }
    st.dirty = true;
}

void QuestionsEngine::forget_after(double ts) {
    std::lock_guard lock(stateMutex_);
    auto& st = state_;
    std::erase_if(st.items, [ts](const QaItem& item) { return item.askedAt >= ts; });
    std::erase_if(st.asked_as, [&](const auto& entry) {
        return std::ranges::none_of(st.items,
                                    [&](const QaItem& item) { return item.id == entry.first; });
    });
    // Pending lines carry no time, so those from before ts can't be told apart and all go.
    st.pending.clear();
    std::erase_if(st.recent, [ts](const auto& entry) { return entry.first >= ts; });
    // generation stays, so answers under way for the kept items still land. next_id isn't set back
    // either, so an answer for a removed item finds no item and is dropped.
    st.lines_epoch += 1;
    st.dirty = true;
}

void QuestionsEngine::reset() {
    const double now = clock_->now();
    std::lock_guard lock(stateMutex_);
    auto& st = state_;
    st.pending.clear();
    st.recent.clear();
    st.items.clear();
    st.last_error.clear();
    st.asked_as.clear();
    st.last_check = now;
    st.retry_at = 0.0;
    st.refused_chunks = 0;
    // An old task for id 1 may still be running when the new session gives out id 1; the raised
    // generation tells the two apart.
    st.next_id = 1;
    st.generation += 1;
    st.lines_epoch += 1;
    st.dirty = true;
    st.key_error_shown = false;
    std::lock_guard inFlight(inFlightMutex_);
    // An id left here by the old session would make answer_item skip the new question with the
    // same number.
    in_flight_.clear();
}

std::vector<QaItem> QuestionsEngine::items() const {
    std::lock_guard lock(stateMutex_);
    return state_.items;
}

std::vector<std::string> QuestionsEngine::questions() const {
    std::lock_guard lock(stateMutex_);
    std::vector<std::string> out;
    out.reserve(state_.items.size());
    for (const auto& item : state_.items) {
        out.push_back(item.question);
    }
    return out;
}

// An empty string stands for an unknown id as well as for a question stored without other wording.
std::string QuestionsEngine::asked_as(std::uint32_t id) const {
    std::lock_guard lock(stateMutex_);
    const auto it = state_.asked_as.find(id);
    return it == state_.asked_as.end() ? std::string() : it->second;
}

std::string QuestionsEngine::last_error() const {
    std::lock_guard lock(stateMutex_);
    return state_.last_error;
}

} // namespace pelnor
