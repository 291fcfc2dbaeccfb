#pragma once

#include "agent/Model.h"
#include "notes/ChatModel.h"
#include "questions/ParsedQuestion.h"
#include "questions/PassageSource.h"
#include "questions/QaItem.h"
#include "runtime/Clock.h"
#include "runtime/Future.h"
#include "runtime/Task.h"
#include "runtime/TextSink.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelnor {

// The questions asked in a running meeting and their answers from the knowledge base.
// Transcript lines come in with add_line; tick() checks the newest lines for questions,
// answers new ones (when automatic answering is on) and rechecks put-off ones.
//
// Shared by reference count; every member may be called from any thread. Each field sits
// behind a lock of its own, held only for short copies and never across a model request or
// a search. Detection and answers run as tasks of the shared runtime. tick() never fails:
// failures go to last_error() and the log.
class QuestionsEngine : public std::enable_shared_from_this<QuestionsEngine> {
    struct Private {};

public:
    static constexpr double kDefaultCheckIntervalSecs = 10.0;

    [[nodiscard]] static std::shared_ptr<QuestionsEngine>
    create(std::shared_ptr<Clock> clock = system_clock());

    QuestionsEngine(Private, std::shared_ptr<Clock> clock);
    QuestionsEngine(const QuestionsEngine&) = delete;
    QuestionsEngine& operator=(const QuestionsEngine&) = delete;

    // Adds one final transcript line, timed now; a blank line is ignored.
    void add_line(std::string_view text);

    // Runs the due check and rechecks; true when the items or the error changed since the
    // previous tick. A tick that finds another running returns at once.
    [[nodiscard]] Future<bool> tick();

    // At least 3 s; NaN gives 3 s.
    void set_check_interval(double secs);
    void set_auto_answer(bool on);
    void set_general_fallback(bool on);
    // Whether questions the user asks go to the research agent first (when its model can be
    // used and a knowledge base is set).
    void set_agent(bool on);
    // Who the user is, today's date and the project, for the research agent.
    void set_agent_context(std::string about);
    [[nodiscard]] std::string agent_context() const;
    void set_language(std::string_view name);
    void set_kb(std::shared_ptr<PassageSource> kb);
    // Replaces the model and lifts the hold after a failure.
    void set_llm(std::shared_ptr<ChatModel> llm);
    // The research agent's model (the same client's HTTP provider alone); none switches the
    // agent off until one is set again.
    void set_agent_model(std::shared_ptr<agent::Model> model);

    void rename_speaker(std::string_view old, std::string_view new_name);
    // Forgets the items asked and the lines received from `ts` (Unix seconds) on, and the
    // lines not checked yet; a check still running drops the questions it finds.
    void forget_after(double ts);
    // Starts a new session: ids start again from 1, and what a check or an answer still
    // running for the old session gives is dropped.
    void reset();

    [[nodiscard]] std::vector<QaItem> items() const;
    [[nodiscard]] std::vector<std::string> questions() const;
    [[nodiscard]] std::string asked_as(std::uint32_t id) const;
    [[nodiscard]] std::string last_error() const;

    // Answers the item finally. Fails Internal "no such question" for an unknown id; a
    // failed attempt gives the item with status "failed".
    [[nodiscard]] Future<QaItem> answer(std::uint32_t id);
    // Adds the user's question and answers it. Fails Unavailable "empty question".
    [[nodiscard]] Future<QaItem> ask(std::string question);
    // Answers a one-off question without storing it (id 0). Fails Unavailable "empty
    // question", or with the failure of the answer. `history` (earlier questions and answers)
    // and `progress` (the agent's reports "kind|detail" through on_status, from the core's
    // threads) reach only the research agent.
    [[nodiscard]] Future<QaItem> ask_once(std::string question, std::string history,
                                          std::shared_ptr<TextSink> progress);
    // Resets, then detects and finally answers the questions of a saved transcript; `times`
    // (Unix seconds) date them when there is one per line. Gives all items.
    [[nodiscard]] Future<std::vector<QaItem>> rebuild(std::vector<std::string> lines,
                                                      std::vector<double> times);
    // Gives every waiting or pending item its final answer.
    [[nodiscard]] Future<void> recheck_all();

private:
    struct State {
        std::vector<std::string> pending;
        std::deque<std::pair<double, std::string>> recent;
        std::vector<QaItem> items;
        std::string last_error;
        std::map<std::uint32_t, std::string> asked_as;
        double last_check = 0.0;
        double check_interval = kDefaultCheckIntervalSecs;
        double retry_at = 0.0;
        std::uint32_t refused_chunks = 0;
        std::uint32_t next_id = 1;
        // Bumped by reset, so that an answer for an old item never lands on a new item
        // that got the same id.
        std::uint64_t generation = 0;
        // Bumped by reset and forget_after, so that questions found in lines taken before
        // never join the items after them.
        std::uint64_t lines_epoch = 0;
        bool dirty = false;
        bool key_error_shown = false;
    };

    // What compose_answer gives: an answer, or put off.
    struct Outcome {
        bool putOff = false;
        std::string text;
        std::vector<Passage> sources;
        bool fromKb = false;
        bool none = false;
    };

    static Task<void> tick_body(std::shared_ptr<QuestionsEngine> self);
    static Task<std::vector<ParsedQuestion>> detect(std::shared_ptr<QuestionsEngine> self,
                                                    std::shared_ptr<ChatModel> model,
                                                    std::string newText, std::string window,
                                                    std::vector<std::string> chunk);
    // The research agent's outcome; none when it failed or may not be used.
    static Task<std::optional<Outcome>> agent_answer(std::shared_ptr<QuestionsEngine> self,
                                                     std::string query, std::string history,
                                                     std::shared_ptr<TextSink> progress,
                                                     bool final);
    static Task<void> answer_item(std::shared_ptr<QuestionsEngine> self, std::uint32_t id,
                                  bool interactive);
    static Task<void> answer_all(std::shared_ptr<QuestionsEngine> self,
                                 std::vector<std::uint32_t> ids, bool makeFinal);
    static Task<Outcome> compose_answer(std::shared_ptr<QuestionsEngine> self, std::string question,
                                        std::optional<std::string> askedAs, std::string history,
                                        std::shared_ptr<TextSink> progress, bool final,
                                        bool interactive);
    // The item after its answer, unless a reset started a new session meanwhile.
    static Task<QaItem> answer_body(std::shared_ptr<QuestionsEngine> self, std::uint32_t id,
                                    std::uint64_t generation);
    static Task<std::vector<QaItem>> rebuild_body(std::shared_ptr<QuestionsEngine> self,
                                                  std::shared_ptr<ChatModel> model,
                                                  std::vector<std::string> lines,
                                                  std::vector<double> times);

    std::uint32_t push_item(std::string question, std::optional<std::string> askedAs, bool manual);
    // push_item with the state lock held.
    std::uint32_t push_item_locked(std::string question, std::optional<std::string> askedAs,
                                   bool manual, double now);
    std::shared_ptr<ChatModel> usable_model() const;
    std::shared_ptr<PassageSource> kb() const;
    std::shared_ptr<agent::Model> agent_model() const;
    std::string language() const;
    bool take_dirty();

    const std::shared_ptr<Clock> clock_;

    mutable std::mutex agentContextMutex_;
    std::string agent_context_;
    mutable std::mutex languageMutex_;
    std::string language_;
    mutable std::mutex llmMutex_;
    std::shared_ptr<ChatModel> llm_;
    std::shared_ptr<agent::Model> agent_model_;
    mutable std::mutex kbMutex_;
    std::shared_ptr<PassageSource> kb_;
    mutable std::mutex stateMutex_;
    State state_;
    mutable std::mutex inFlightMutex_;
    std::set<std::uint32_t> in_flight_;

    std::atomic<bool> ticking_{false};
    std::atomic<bool> auto_answer_{true};
    std::atomic<bool> general_fallback_{true};
    std::atomic<bool> agent_{false};
};

} // namespace pelnor
