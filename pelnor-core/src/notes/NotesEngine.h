#pragma once

#include "notes/ChatModel.h"
#include "notes/NotesLine.h"
#include "notes/NotesStats.h"
#include "notes/Segment.h"
#include "runtime/Clock.h"
#include "runtime/Future.h"
#include "runtime/Task.h"
#include "runtime/TextSink.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pelnor {

// The notes of a running meeting: transcript lines are cut into segments, the model writes
// short minutes for each closed segment and from time to time rewrites the key points from
// all of them; markdown() is the live document.
//
// Shared by reference count; every member may be called from any thread. Each field sits
// behind a lock of its own, held only for short copies and never across a model request.
// tick() does its work as a task of the shared runtime, at most one at a time. The live
// operations never fail: a failed request is recorded in the document's error line and in
// the log. finalize() and the summaries fail with CoreError (see each).
class NotesEngine : public std::enable_shared_from_this<NotesEngine> {
    struct Private {};

public:
    static constexpr double kDefaultSegmentIntervalSecs = 150.0;
    static constexpr double kDefaultKeypointsIntervalSecs = 120.0;

    // `clock` gives "now" for line times and the pacing.
    [[nodiscard]] static std::shared_ptr<NotesEngine>
    create(std::string uiLang, std::shared_ptr<Clock> clock = system_clock());

    NotesEngine(Private, std::string uiLang, std::shared_ptr<Clock> clock);
    NotesEngine(const NotesEngine&) = delete;
    NotesEngine& operator=(const NotesEngine&) = delete;

    // Adds one final transcript line, timed now; a blank line is ignored.
    void add_line(std::string_view text);

    // Does the segment work that is due. Gives true when the document changed since the
    // previous tick. A tick that finds another running, or a finalize running, does no work.
    [[nodiscard]] Future<bool> tick();

    // At least 30 s and 60 s; NaN gives the minimum.
    void set_pace(double segmentIntervalSecs, double keypointsIntervalSecs);
    // Replaces the model (none removes it) and lifts the hold after a failure.
    void set_llm(std::shared_ptr<ChatModel> llm);
    // The language the notes are written in; "" for the transcript's own.
    void set_language(std::string_view name);
    void set_ui_lang(std::string lang);
    void set_glossary(std::vector<std::string> terms);

    // Renames a speaker in every line and text of the session.
    void rename_speaker(std::string_view old, std::string_view new_name);
    // Forgets every line and segment from `ts` (Unix seconds) on.
    void forget_after(double ts);
    // Starts a new session; answers to requests of the old one are dropped.
    void reset();

    [[nodiscard]] std::string markdown() const;
    [[nodiscard]] NotesStats stats() const;

    // Writes the final notes of the session followed so far, from all its lines: saves them
    // as a notes file in documents_dir() and shows them in the live document. With `reset`
    // the engine starts a new session at once, and the lines taken before are finalized.
    // Gives true when notes were written; false when another finalize runs (then nothing
    // changes, not even the reset) or there were no lines (a reset asked for still happens,
    // nothing else). Fails with
    // Unavailable "未配置 API Key / API key not set" without a model, the model's error
    // (Refused, Network, …), Api "empty response", or Internal "write failed: {}"; the
    // failure also goes to the document's error line. A failed run writes no file. When a
    // reset comes in meanwhile, the file is still written but nothing is kept in the engine.
    [[nodiscard]] Future<bool> finalize(bool reset);

    // Notes of a transcript handed in (an imported file, a saved record), in one request to
    // the HTTP provider or by parts for the small on-device model. Keeps nothing in the
    // engine. Fails with Unavailable without a model, Api "empty transcript" for a blank
    // one, Api "empty response", Refused "every segment was refused", or the model's error.
    [[nodiscard]] Future<std::string> summarize(std::string transcript);
    // The same, with progress texts and streamed text passed to `sink` when it is set; the
    // sink is called from the runtime's threads, one call at a time.
    [[nodiscard]] Future<std::string> summarize_impl(std::string transcript,
                                                     std::shared_ptr<TextSink> sink);
    [[nodiscard]] Future<std::string> summarize_streaming(std::string transcript,
                                                          std::shared_ptr<TextSink> sink);

    // "Pelnor" in the XDG documents folder, created when missing.
    [[nodiscard]] static std::string documents_dir();

    // `prompt` with its language placeholders filled and the glossary appended.
    [[nodiscard]] std::string with_glossary(std::string_view prompt) const;

    [[nodiscard]] static std::string_view minutes_prompt();
    [[nodiscard]] static std::string_view key_points_prompt();
    [[nodiscard]] static std::string_view notes_prompt();

private:
    friend class PartialSink;

    struct State {
        std::vector<NotesLine> pending;
        std::vector<NotesLine> lines;
        std::vector<Segment> segments;
        std::string key_points;
        std::string final_notes;
        std::string final_path;
        std::string partial;
        std::string status;
        std::string last_error;
        std::string updated;
        double key_points_at = 0.0;
        std::uint64_t generation = 0;
        // Bumped by forget_after, so that a request started before it is dropped too.
        std::uint64_t edits = 0;
        double final_base = 0.0;
        double retry_at = 0.0;
        std::uint32_t segments_since_key_points = 0;
        std::uint32_t lines_processed = 0;
        bool key_error_shown = false;
        bool dirty = false;
    };
    struct Pace {
        double segment_interval = kDefaultSegmentIntervalSecs;
        double keypoints_interval = kDefaultKeypointsIntervalSecs;
    };

    static Task<void> tick_body(std::shared_ptr<NotesEngine> self);
    static Task<void> key_points_body(std::shared_ptr<NotesEngine> self,
                                      std::shared_ptr<ChatModel> model, double now);
    static Task<bool> finalize_body(std::shared_ptr<NotesEngine> self, std::vector<NotesLine> lines,
                                    std::vector<Segment> segments, std::shared_ptr<ChatModel> model,
                                    std::uint64_t generation);
    void reset_locked();
    bool segment_due(const State& state, double now) const;
    std::shared_ptr<ChatModel> model() const;
    bool take_dirty();
    std::string minutes_user(const std::vector<NotesLine>& lines,
                             const std::string& previous) const;
    std::string document(const State& state, std::string_view uiLang) const;

    const std::shared_ptr<Clock> clock_;

    mutable std::mutex uiLangMutex_;
    std::string ui_lang_;
    mutable std::mutex glossaryMutex_;
    std::vector<std::string> glossary_;
    mutable std::mutex languageMutex_;
    std::string language_;
    mutable std::mutex llmMutex_;
    std::shared_ptr<ChatModel> llm_;
    mutable std::mutex stateMutex_;
    State state_;
    mutable std::mutex paceMutex_;
    Pace pace_;

    std::atomic<bool> finalizing_{false};
    std::atomic<bool> ticking_{false};
};

} // namespace pelnor
