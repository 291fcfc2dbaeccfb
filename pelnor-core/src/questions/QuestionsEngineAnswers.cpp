/*
 * Turns questions into answers, for stored items and one-off questions alike. answer, ask,
 * recheck_all and rebuild lead to answer_item, which copies the item under the lock, waits for
 * compose_answer without it and writes the outcome back if the session is still the same; ask_once
 * goes to compose_answer directly. compose_answer tries agent_answer first for interactive
 * questions, then searches the knowledge base and asks the chat model. When nothing is found the
 * item is put off, until an attempt is final because the item is manual or its rechecks have
 * reached kFinalRechecks.
 */
#include "questions/QuestionsEngine.h"

#include "runtime/Join.h"

#include "agent/AgentText.h"
#include "agent/Research.h"
#include "questions/QuestionPrompts.h"
#include "questions/QuestionText.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <format>

namespace pelnor {

namespace {

constexpr double kAnswerTimeoutSecs = 45.0;
constexpr double kRecheckSecs = 180.0;
constexpr std::uint32_t kPassages = 5;
constexpr std::size_t kPassageChars = 900;
// The smallest count that passes the rechecks > 2 test in answer_item, so the two must change
// together. Setting it on an item makes its next attempt final.
constexpr std::uint32_t kFinalRechecks = 3;
constexpr std::size_t kRebuildChunk = 40;

// The limits of one research run, copied into full_limit, total_limit and file_limit of the
// request.
struct AgentBudgets {
    std::uint64_t full;
    std::uint64_t total;
    std::uint64_t file;
};
constexpr AgentBudgets kAgentBudgets{150000, 600000, 200000};
// For a second run after the first was too long for the model.
constexpr AgentBudgets kSmallAgentBudgets{30000, 90000, 40000};

constexpr std::string_view kNothingFound =
    "知识库中没有相关内容 / Nothing relevant in the knowledge base";
constexpr std::string_view kNoPassages =
    "(none — the knowledge base is empty or has nothing related)\n";
// Shown to the user and also read back: compose_answer searches the reply for this exact text to
// decide whether the answer came from the knowledge base.
constexpr std::string_view kGeneralMark = "（非知识库）";
constexpr std::string_view kLiveProject = "本次会议";
constexpr std::string_view kGuardrail =
    "本机模型安全策略拒绝回答这个问题（通常是引用的会议内容触发）；切换到 API "
    "服务商可答 / refused by the on-device guardrail, an API provider would answer";

// The first source alone decides. fromKb has to be tested too, because sources are kept even with
// an answer that wasn't drawn from them.
bool from_live(bool fromKb, const std::vector<Passage>& sources) {
    return fromKb && !sources.empty() && sources.front().project == kLiveProject;
}

} // namespace

// An empty optional sends compose_answer on to the search. Having found nothing is an outcome of
// its own and ends the attempt without a search.
Task<std::optional<QuestionsEngine::Outcome>>
QuestionsEngine::agent_answer(std::shared_ptr<QuestionsEngine> self, std::string query,
                              std::string history, std::shared_ptr<TextSink> progress, bool final) {
    const auto model = self->agent_model();
    const auto kb = self->kb();
    if (!self->agent_.load() || !model || !model->available() || !kb) {
        co_return std::nullopt;
    }
    const auto library = kb->agent_library();
    if (!library) {
        co_return std::nullopt;
    }
    std::string about;
    {
        std::lock_guard lock(self->agentContextMutex_);
        about = self->agent_context_;
    }
    // General knowledge is allowed only on a final attempt, so that an earlier one can be put off
    // and tried again.
    agent::AgentRequest request{
        .question = std::move(query),
        .about = std::move(about),
        .history = std::move(history),
        .language = self->language(),
        .allow_general = final && self->general_fallback_.load(),
    };
    if (progress) {
        request.progress = [progress](const std::string& text) { progress->on_status(text); };
    }
    const auto run = [&](AgentBudgets budgets) {
        // Works on a copy because a second run needs the whole request again after the first has
        // moved its own away.
        auto sized = request;
        sized.full_limit = budgets.full;
        sized.total_limit = budgets.total;
        sized.file_limit = budgets.file;
        return agent::research(model, library, std::move(sized));
    };

    auto result = co_await run(kAgentBudgets);
    // Only an overlong request gets a second run, with the smaller limits. Any other error goes
    // straight to the fallback below.
    if (!result && agent::too_long(result.error())) {
        log_warn("[qa] agent: the request was too long for the model, trying again with less: {}",
                 result.error().display());
        result = co_await run(kSmallAgentBudgets);
    }
    if (!result) {
        log_warn("[qa] agent failed, answering from keyword search instead: {}",
                 result.error().display());
        co_return std::nullopt;
    }
    const auto& found = *result;
    log_info("[qa] agent: {} step(s), {} source(s){}", found.steps, found.sources.size(),
             found.nothing_found ? ", nothing found" : "");
    if (found.nothing_found) {
        if (final) {
            co_return Outcome{.text = std::string(kNothingFound), .none = true};
        }
        co_return Outcome{.putOff = true};
    }
    if (found.general) {
        // The mark is put in front only when the agent's text lacks it. sources and fromKb keep
        // their defaults, so the item doesn't count as answered from the knowledge base.
        auto text = found.answer.find(kGeneralMark) == std::string::npos
                        ? std::string(kGeneralMark) + found.answer
                        : found.answer;
        co_return Outcome{.text = std::move(text)};
    }
    co_return Outcome{
        .text = found.answer, .sources = found.sources, .fromKb = !found.sources.empty()};
}

Task<QuestionsEngine::Outcome>
QuestionsEngine::compose_answer(std::shared_ptr<QuestionsEngine> self, std::string question,
                                std::optional<std::string> askedAs, std::string history,
                                std::shared_ptr<TextSink> progress, bool final, bool interactive) {
    const auto model = self->usable_model();
    // The chat model is needed even when the agent could answer, since a failed agent run falls
    // back to it.
    if (!model) {
        co_return std::unexpected(CoreError::unavailable("API key not set"));
    }
    const auto kb = self->kb();
    const auto language = self->language();
    // The chat model and the agent get both wordings in one text, while the search below gets them
    // as two separate queries.
    const auto query =
        askedAs ? std::format("{}\n(In the meeting it was put as: {})", question, *askedAs)
                : question;

    if (interactive) {
        auto byAgent = co_await spawn(
            agent_answer(self, query, std::move(history), std::move(progress), final));
        // The first test fails when the task itself failed, the second when the agent gave no
        // outcome. In both cases the search takes over.
        if (byAgent && *byAgent) {
            co_return std::move(**byAgent);
        }
    }

    std::vector<Passage> passages;
    if (kb && !kb->is_empty()) {
        std::vector<std::string> queries{question};
        if (askedAs) {
            queries.push_back(*askedAs);
        }
        const auto found = co_await kb->search_hybrid_any(std::move(queries), kPassages);
        // A failed search counts as no passages: an early attempt is put off, and a final one gets
        // a general answer or the nothing-found text.
        if (found) {
            passages = *found;
        }
    }

    const bool generalFallback = self->general_fallback_.load();
    if (!final && passages.empty()) {
        co_return Outcome{.putOff = true};
    }
    if (final && passages.empty() && !generalFallback) {
        co_return Outcome{.text = std::string(kNothingFound), .none = true};
    }
    // After the two returns above there are passages or this is true, so the model is never asked
    // without passages under the stricter prompt.
    const bool general = final && generalFallback;

    std::string user = std::format("Question: {}\n\nReference passages:\n", query);
    if (passages.empty()) {
        user += kNoPassages;
    }
    for (std::size_t i = 0; i < passages.size(); ++i) {
        const auto& passage = passages[i];
        const auto label = passage.heading.empty()
                               ? passage.file
                               : std::format("{} › {}", passage.file, passage.heading);
        const std::string_view text = passage.text;
        // Numbers follow the order of sources from 1, so [2] in a reply means sources[1]. The cut
        // counts characters, not bytes: 900 common Chinese characters take 2700 bytes in UTF-8,
        // and a cut at a fixed byte could split one.
        user += std::format("[{}] ({})\n{}\n\n", i + 1, label,
                            text.substr(0, byte_offset_of_char(text, kPassageChars)));
    }

    auto reply = co_await model->chat(answer_prompt(general, language), user, kAnswerTimeoutSecs);
    // The passages may be what was refused, so the question goes out once more without them. The
    // general prompt is used here whatever the setting is, as there are no passages left to answer
    // from.
    if (!reply && reply.error().kind() == CoreError::Kind::Refused && !passages.empty()) {
        log_warn("[qa] answer refused with passages, retrying without: {}",
                 reply.error().message());
        reply = co_await model->chat(
            answer_prompt(true, language),
            std::format("Question: {}\n\nReference passages:\n{}", query, kNoPassages),
            kAnswerTimeoutSecs);
        if (!reply && reply.error().kind() == CoreError::Kind::Refused) {
            co_return std::unexpected(CoreError::refused(std::string(kGuardrail)));
        }
    }
    // Takes other failures of the first request as well as those of the retry.
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    const auto trimmed = trim(*reply);
    // An empty reply is treated like one saying that the knowledge base has no answer: final
    // attempts end with none, earlier ones are put off.
    if (trimmed.empty() || says_no_kb(trimmed)) {
        if (final) {
            co_return Outcome{
                .text = std::string(kNothingFound), .sources = passages, .none = true};
        }
        co_return Outcome{.putOff = true};
    }
    // A reply with the mark came from general knowledge although passages were sent along.
    const bool fromKb = !passages.empty() && trimmed.find(kGeneralMark) == std::string_view::npos;
    co_return Outcome{.text = std::string(trimmed), .sources = passages, .fromKb = fromKb};
}

Task<void> QuestionsEngine::answer_item(std::shared_ptr<QuestionsEngine> self, std::uint32_t id,
                                        bool interactive) {
    {
        std::lock_guard lock(self->inFlightMutex_);
        // Lets one task at a time work on an id; a second one leaves at once without touching the
        // item.
        if (!self->in_flight_.insert(id).second) {
            co_return;
        }
    }
    QaItem item;
    std::optional<std::string> askedAs;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        const auto it = std::ranges::find(st.items, id, &QaItem::id);
        // forget_after may have removed the item since its id was collected. The mark set above
        // has to go too, or the id would stay blocked until a reset.
        if (it == st.items.end()) {
            std::lock_guard inFlight(self->inFlightMutex_);
            self->in_flight_.erase(id);
            co_return;
        }
        it->status = "answering";
        it->error.clear();
        st.dirty = true;
        // Copied so that the lock isn't held during the model request; pointers into items could
        // dangle by then.
        item = *it;
        if (const auto as = st.asked_as.find(id); as != st.asked_as.end()) {
            askedAs = as->second;
        }
        generation = st.generation;
    }
    // Each put-off adds one to rechecks, so attempts with 0, 1 and 2 can be put off and the
    // fourth, with 3, is final. With ticks alone that is at least 540 s after the first put-off.
    const bool final = item.manual || item.rechecks > 2;
    const auto outcome = co_await spawn(
        compose_answer(self, item.question, askedAs, "", nullptr, final, interactive));
    const double now = self->clock_->now();

    std::lock_guard lock(self->stateMutex_);
    auto& st = self->state_;
    // After a reset the id may name a new question, and in_flight belongs to the new session.
    if (st.generation != generation) {
        co_return;
    }
    if (const auto it = std::ranges::find(st.items, id, &QaItem::id); it != st.items.end()) {
        // A failed item isn't picked up by tick or recheck_all, which look for other statuses;
        // answer can try it again.
        if (!outcome) {
            it->status = "failed";
            it->error = outcome.error().display();
        } else if (outcome->putOff) {
            it->status = "waiting";
            it->rechecks += 1;
            it->recheckAt = now + kRecheckSecs;
            it->answer.clear();
            it->sources.clear();
        } else {
            it->answer = outcome->text;
            it->sources = outcome->sources;
            it->fromKb = outcome->fromKb;
            it->recheckAt = 0.0;
            it->fromLive = from_live(outcome->fromKb, outcome->sources);
            it->status = outcome->none ? "none" : "answered";
        }
        st.dirty = true;
    }
    std::lock_guard inFlight(self->inFlightMutex_);
    // Also reached when the item was forgotten meanwhile, so its id doesn't stay marked. The lock
    // order is that of reset; the reverse could deadlock.
    self->in_flight_.erase(id);
}

Task<void> QuestionsEngine::answer_all(std::shared_ptr<QuestionsEngine> self,
                                       std::vector<std::uint32_t> ids, bool makeFinal) {
    // Items are answered one after the other, so a batch has one answer under way at a time. A
    // failure is recorded in its item and doesn't stop the rest.
    for (const auto id : ids) {
        if (makeFinal) {
            // This lock ends with its block, before the wait below, where answer_item takes the
            // same lock.
            std::lock_guard lock(self->stateMutex_);
            if (const auto it = std::ranges::find(self->state_.items, id, &QaItem::id);
                it != self->state_.items.end()) {
                it->rechecks = kFinalRechecks;
                self->state_.dirty = true;
            }
        }
        (void)co_await spawn(answer_item(self, id, false));
    }
}

Task<QaItem> QuestionsEngine::answer_body(std::shared_ptr<QuestionsEngine> self, std::uint32_t id,
                                          std::uint64_t generation) {
    (void)co_await spawn(answer_item(self, id, true));
    std::optional<QaItem> item;
    {
        std::lock_guard lock(self->stateMutex_);
        const auto it = std::ranges::find(self->state_.items, id, &QaItem::id);
        // After a reset the id may name another question, so the item is returned only within the
        // session in which the call was made.
        if (self->state_.generation == generation && it != self->state_.items.end()) {
            item = *it;
        }
    }
    if (!item) {
        co_return std::unexpected(CoreError::internal("no such question"));
    }
    co_return std::move(*item);
}

Future<QaItem> QuestionsEngine::answer(std::uint32_t id) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(stateMutex_);
        generation = state_.generation;
        if (const auto it = std::ranges::find(state_.items, id, &QaItem::id);
            it != state_.items.end()) {
            // Set before the task starts, so that answer_item sees a final attempt. An unknown id
            // passes through here and fails in answer_body.
            it->rechecks = kFinalRechecks;
            state_.dirty = true;
        }
    }
    return spawn(answer_body(shared_from_this(), id, generation));
}

Future<QaItem> QuestionsEngine::ask(std::string question) {
    const auto trimmed = trim(question);
    if (trimmed.empty()) {
        return Future<QaItem>::ready_with(
            std::unexpected(CoreError::unavailable("empty question")));
    }
    // The manual flag makes every attempt at this item final. The item is in the list before its
    // answer is there.
    const auto id = push_item(std::string(trimmed), std::nullopt, true);
    return answer(id);
}

Future<QaItem> QuestionsEngine::ask_once(std::string question, std::string history,
                                         std::shared_ptr<TextSink> progress) {
    // An owned copy, because the callback below runs after the parameter is gone.
    const auto trimmed = std::string(trim(question));
    if (trimmed.empty()) {
        return Future<QaItem>::ready_with(
            std::unexpected(CoreError::unavailable("empty question")));
    }
    auto self = shared_from_this();
    Promise<QaItem> promise;
    // Without an id neither the item list nor the in-flight set is touched, so a reset meanwhile
    // doesn't drop the result. The callback holds self, which keeps the engine alive until the
    // promise is set.
    spawn(compose_answer(self, trimmed, std::nullopt, std::move(history), std::move(progress), true,
                         true))
        .then([self, promise, trimmed](const CoreResult<Outcome>& outcome) {
            if (!outcome) {
                promise.set(std::unexpected(outcome.error()));
                return;
            }
            QaItem item;
            item.question = trimmed;
            if (outcome->putOff) {
                item.answer = kNothingFound;
                item.status = "none";
            } else {
                item.answer = outcome->text;
                item.sources = outcome->sources;
                item.fromKb = outcome->fromKb;
                item.status = outcome->none ? "none" : "answered";
                item.fromLive = from_live(outcome->fromKb, outcome->sources);
            }
            item.manual = true;
            item.askedAt = self->clock_->now();
            promise.set(std::move(item));
        });
    return promise.future();
}

Future<std::vector<QaItem>> QuestionsEngine::rebuild(std::vector<std::string> lines,
                                                     std::vector<double> times) {
    // Comes before the model test, so the old items are gone even when the call then fails.
    reset();
    auto model = usable_model();
    if (!model) {
        return Future<std::vector<QaItem>>::ready_with(
            std::unexpected(CoreError::unavailable("未配置 API Key / API key not set")));
    }
    return spawn(
        rebuild_body(shared_from_this(), std::move(model), std::move(lines), std::move(times)));
}

Task<std::vector<QaItem>> QuestionsEngine::rebuild_body(std::shared_ptr<QuestionsEngine> self,
                                                        std::shared_ptr<ChatModel> model,
                                                        std::vector<std::string> lines,
                                                        std::vector<double> times) {
    // Compared before blank lines are dropped, since times match the raw lines. With times 10, 20,
    // 30 and a blank second line, textTimes becomes 10, 30 and stays in step with texts.
    const bool timed = lines.size() == times.size();
    std::vector<std::string> texts;
    std::vector<double> textTimes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto text = trim(lines[i]);
        if (text.empty()) {
            continue;
        }
        texts.emplace_back(text);
        textTimes.push_back(timed ? times[i] : 0.0);
    }
    {
        const double now = self->clock_->now();
        std::lock_guard lock(self->stateMutex_);
        for (const auto& text : texts) {
            // Gives later live checks these lines as context. They stay out of pending because the
            // loop below checks them, and a tick would check them a second time.
            self->state_.recent.emplace_back(now, text);
        }
    }
    for (std::size_t start = 0; start < texts.size(); start += kRebuildChunk) {
        const auto end = std::min(start + kRebuildChunk, texts.size());
        const std::vector<std::string> chunk(texts.begin() + static_cast<std::ptrdiff_t>(start),
                                             texts.begin() + static_cast<std::ptrdiff_t>(end));
        const std::vector<double> chunkTimes(textTimes.begin() + static_cast<std::ptrdiff_t>(start),
                                             textTimes.begin() + static_cast<std::ptrdiff_t>(end));
        // The window adds the chunk before as context. For 100 lines the chunks are 0-40, 40-80
        // and 80-100, with the windows 0-40, 0-80 and 40-100, the end not included.
        const auto windowStart = start >= kRebuildChunk ? start - kRebuildChunk : 0;
        const std::vector<std::string> windowTexts(
            texts.begin() + static_cast<std::ptrdiff_t>(windowStart),
            texts.begin() + static_cast<std::ptrdiff_t>(end));
        const auto found =
            co_await spawn(detect(self, model, join(chunk, " "), join(windowTexts, " "), chunk));
        if (!found) {
            // A refusal costs one chunk. Any other failure ends the rebuild, and the questions
            // found so far stay in the list as pending.
            if (found.error().kind() == CoreError::Kind::Refused) {
                log_warn("[qa] rebuild: chunk refused, skipped: {}", found.error().message());
                continue;
            }
            co_return std::unexpected(found.error());
        }
        for (const auto& parsed : *found) {
            log_info("[qa] rebuild: question: {}", parsed.question);
            // The wording from the meeting is preferred for finding the line, since the question
            // may be phrased differently. Without one time per line the items are dated 0.
            const double time = timed ? closest_line_time(parsed.askedAs.value_or(parsed.question),
                                                          chunk, chunkTimes)
                                      : 0.0;
            const auto id = self->push_item(parsed.question, parsed.askedAs, false);
            // push_item takes this lock itself, so it is locked only afterwards. The item is
            // looked up by id because the list may have changed in between.
            std::lock_guard lock(self->stateMutex_);
            if (const auto it = std::ranges::find(self->state_.items, id, &QaItem::id);
                it != self->state_.items.end()) {
                it->askedAt = time;
                self->state_.dirty = true;
            }
        }
    }
    std::vector<std::uint32_t> ids;
    {
        // The ids are copied because answer_all needs this lock for its own work. With makeFinal
        // set, no attempt it starts ends in a put-off.
        std::lock_guard lock(self->stateMutex_);
        for (const auto& item : self->state_.items) {
            ids.push_back(item.id);
        }
    }
    (void)co_await spawn(answer_all(self, std::move(ids), true));
    co_return self->items();
}

Future<void> QuestionsEngine::recheck_all() {
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard lock(stateMutex_);
        for (const auto& item : state_.items) {
            // An item with the status answering is already in the hands of another task and is
            // left to it.
            if (item.status == "waiting" || item.status == "pending") {
                ids.push_back(item.id);
            }
        }
    }
    // With nothing parked the call succeeds at once and starts no task.
    if (ids.empty()) {
        return Future<void>::ready_with({});
    }
    log_info("[qa] session end: final answers for {} parked question(s)", ids.size());
    return spawn(answer_all(shared_from_this(), std::move(ids), true));
}

} // namespace pelnor
