// The notes of a whole meeting: finalize() for the session the engine followed, and the
// summaries of transcripts handed in.
#include "notes/NotesEngine.h"

#include "runtime/Join.h"

#include "notes/ClockText.h"
#include "notes/NotesFile.h"
#include "notes/PartialSink.h"
#include "notes/SmallWords.h"
#include "notes/TimeLinks.h"
#include "notes/TranscriptText.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <format>
#include <utility>

namespace pelnor {

namespace {

// Shared by finalize() and the summaries, so that both fail with the same text when no model is
// set.
constexpr std::string_view kNoClient = "未配置 API Key / API key not set";

// The longest wait belongs to the request that writes the whole notes. The 60 s limit covers a
// single transcript piece or one group of part minutes.
constexpr double kFinalTimeoutSecs = 300.0;
constexpr double kContextTimeoutSecs = 120.0;
constexpr double kPieceTimeoutSecs = 60.0;

// The HTTP provider's budgets, in bytes.
constexpr std::size_t kFinalizeMinutesBytes = 600'000;
constexpr std::size_t kContextHeadTailBytes = 120'000;
// Compared with size(), so these count UTF-8 bytes: a Chinese character takes three of them. Up to
// 200,000 bytes the transcript goes out whole; above that it is cut by kPieceBytes and each piece
// is condensed first.
constexpr std::size_t kOneRequestBytes = 200'000;
constexpr std::size_t kPieceBytes = 100'000;

// The small model's budgets, in characters.
constexpr std::size_t kFallbackToPartsChars = 1500;
constexpr std::size_t kSmallContextChars = 4600;
// Held back from the small context on top of the part prompt, because a part request also carries
// up to kPreviousMinutesChars of earlier minutes and some fixed wording.
constexpr std::size_t kPromptReserveChars = 500;
constexpr std::size_t kMinPartChars = 600;
constexpr std::size_t kMaxPartChars = 2400;
constexpr std::size_t kPartLines = 40;
constexpr std::size_t kKeyPointsContextChars = 4400;
// Upper bound on the reduction in key_points_of, so that minutes which do not shrink cannot keep
// it going forever.
constexpr int kKeyPointsRounds = 6;
constexpr std::size_t kPreviousMinutesChars = 400;
constexpr std::size_t kSpellingChars = 300;
constexpr std::size_t kOneRequestBullets = 9;
constexpr std::size_t kPartBullets = 6;

// The names in braces are placeholders that with_glossary() fills, not std::format fields. The
// prompt therefore has to pass through with_glossary() before it is sent, as both finalize_body
// and summarize_impl do.
constexpr std::string_view kNotesPrompt =
    "You turn a complete meeting transcript into structured meeting notes.\n"
    "\n"
    "Output valid markdown in {LANGUAGE}, as five sections in this order, each a \"## \" heading "
    "holding the title alone (English: Key Points / Discussion / Decisions / Action items / Open "
    "questions; Chinese: 要点 / 讨论内容 / 决定 / 待办 / 待解决问题):\n"
    "1. Key Points: 3 to 8 bullets.\n"
    "2. Discussion: sections or bullets grouped by topic, in meeting order.\n"
    "3. Decisions: bullets; \"none\" if there were none.\n"
    "4. Action items: bullets with owner and deadline when mentioned; \"none\" if there were "
    "none.\n"
    "5. Open questions: bullets; omit the section if there are none.\n"
    "Every transcript line starts with its time as [HH:MM:SS]; end each bullet with the time of "
    "its main source line in parentheses, e.g. (10:42:15).\n"
    "\n"
    "Clean up fillers and speech-to-text errors, keep every substantive point, do not "
    "invent.{OTHER_LANGUAGE}";

// Sent as it stands, without with_glossary(): the answer is only background for the request that
// writes the notes, so it stays in the transcript's language.
constexpr std::string_view kContextPrompt =
    "You read a meeting transcript and write, in its language, at most 150 words of plain text: "
    "what the meeting is about, who speaks (roles when clear), and the key names, products and "
    "terms as they should be spelled. No headers, no bullets, no commentary.";

// Shared by the one-request prompt and the part prompt of the small model. Spelling hints are
// appended directly behind the last sentence, which is why they begin with a space.
constexpr std::string_view kRules =
    "Summarize in your own words. Never copy lines of the transcript and never list who said "
    "what line by line. Leave out greetings, small talk and questions that were answered on the "
    "spot. Do not invent anything: no owner, date or deadline that was not said. Every "
    "transcript line starts with its time as [HH:MM:SS]; end each bullet with the time of the "
    "line it comes from, copied exactly from that line and put in parentheses. Never write a "
    "time that is not in the transcript.";

// Goes to the model in front of the minutes, telling it that the text below is not the transcript
// the request announces.
constexpr std::string_view kMinutesFallbackHeader =
    "(Transcript too long or partly refused; these are the running segment minutes.)\n\n";

// Matches the bare word in any ASCII case, such as "NONE" or "None", but not "None." with a full
// stop. The size test comes first because std::equal is given no end for the second range.
bool is_none(std::string_view reply) {
    return reply.size() == 4 && std::equal(reply.begin(), reply.end(), "none", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
}

// Counts characters for the small model's budgets; the HTTP budgets use size() instead. The two
// must not be mixed, since Chinese text has about three times as many bytes as characters.
std::size_t chars(std::string_view text) {
    return char_count(text);
}

// A plain substring test, so a "### " heading counts as well.
bool has_heading(std::string_view notes) {
    return notes.find("## ") != std::string_view::npos;
}

// The sink may be null: summarize() passes none, and the code that reports need not check for it.
void report_status(const std::shared_ptr<TextSink>& sink, const std::string& text) {
    if (sink) {
        sink->on_status(text);
    }
}

void report_text(const std::shared_ptr<TextSink>& sink, const std::string& text) {
    if (sink) {
        sink->on_text(text);
    }
}

// The arguments follow the order of the {} fields, with w.nothing given twice: once for missing
// decisions and once for missing tasks. A new field has to be added in the same place in both.
std::string short_notes_prompt(const SmallWords& w, const std::string& rules) {
    return std::format("You write short meeting notes from a meeting transcript. Write in {}.\n"
                       "\n"
                       "Output exactly these three markdown sections and nothing else:\n"
                       "## {}\n"
                       "3 to 6 bullets with the main topics and what came of them, one sentence "
                       "each. No tasks here.\n"
                       "## {}\n"
                       "One bullet for each decision that was actually made. If there was none, "
                       "the single word: {}\n"
                       "## {}\n"
                       "One bullet for each task somebody took on: who does what. If there was "
                       "none, the single word: {}\n"
                       "\n"
                       "{}",
                       w.language, w.keyPoints, w.decisions, w.nothing, w.actionItems, w.nothing,
                       rules);
}

std::string part_prompt(const SmallWords& w, const std::string& rules) {
    return std::format("You write minutes for one part of a meeting transcript. Write in {}.\n"
                       "\n"
                       "Output 1 to 6 markdown bullets and nothing else, one for each topic that "
                       "came up. Each bullet is one sentence saying what was discussed, asked, "
                       "agreed or assigned. Start a decision that was actually made with "
                       "\"**{}:**\" and a task somebody took on with \"**{}:**\". If nothing of "
                       "substance was said, output exactly NONE.\n"
                       "\n"
                       "{}",
                       w.language, w.decision, w.action, rules);
}

// Takes no rules, unlike the other two prompts: its input is minutes already written under them,
// so it only asks that their times be kept.
std::string key_points_of_minutes_prompt(const SmallWords& w) {
    return std::format("You get the minutes of a meeting, part by part. Write in {}.\n"
                       "\n"
                       "Output exactly these three markdown sections and nothing else:\n"
                       "## {}\n"
                       "3 to 5 bullets with the main topics of the whole meeting and what came of "
                       "them. No tasks here.\n"
                       "## {}\n"
                       "The decisions in the minutes. If there is none, the single word: {}\n"
                       "## {}\n"
                       "The tasks in the minutes: who does what. If there is none, the single "
                       "word: {}\n"
                       "\n"
                       "Use only what the minutes say. Keep the (HH:MM:SS) time at the end of a "
                       "bullet. Do not repeat a point in two sections.",
                       w.language, w.keyPoints, w.decisions, w.nothing, w.actionItems, w.nothing);
}

// The running minutes of the segments the model wrote, for a transcript that is too long
// or was refused.
std::string minutes_fallback(const std::vector<Segment>& segments) {
    // Refused segments are left out, so the model is not given text that stands for no minutes.
    // Each remaining one is headed by its start and end time.
    std::vector<std::string> pieces;
    for (const auto& segment : segments) {
        if (!segment.refused) {
            pieces.push_back(
                std::format("{}–{}\n{}", clock(segment.start), clock(segment.end), segment.text));
        }
    }
    return std::string(kMinutesFallbackHeader) + join(pieces, "\n\n");
}

// The result of a finished run: the notes for the live document and the path of the file that
// already holds them.
struct WrittenNotes {
    std::string notes;
    std::string path;
};

// Needs at least one line, because the first and last line give the time span; finalize() returns
// early when there is none. The file is written last, so every failure before that leaves no file
// behind.
Task<WrittenNotes> write_final_notes(std::vector<NotesLine> lines, std::vector<Segment> segments,
                                     std::string system, std::shared_ptr<ChatModel> client,
                                     std::shared_ptr<TextSink> sink) {
    // Checked here and not in finalize(), so that a missing model takes the same way as any other
    // failure: finalize_body puts it in the error line and releases finalizing_.
    if (!client) {
        co_return std::unexpected(CoreError::unavailable(std::string(kNoClient)));
    }
    std::vector<std::string> written;
    written.reserve(lines.size());
    for (const auto& line : lines) {
        // The time is written with seconds because the notes prompt tells the model that lines
        // start with [HH:MM:SS] and asks it to cite those times.
        written.push_back(std::format("[{}] {}", clock_secs(line.time), line.text));
    }
    auto transcript = join(written, "\n");
    // A transcript of 700,000 bytes, for example, is replaced by the segment minutes. Without any
    // segment there is nothing to replace it with, and it is sent whole.
    if (transcript.size() > kFinalizeMinutesBytes && !segments.empty()) {
        transcript = minutes_fallback(segments);
    }
    // Taken from the lines even when the body becomes the segment minutes, so the model is told
    // the span of the whole meeting either way.
    const auto span = std::format("{}–{}", clock(lines.front().time), clock(lines.back().time));
    const auto user = [&span](const std::string& body) {
        return std::format("Meeting transcript ({}):\n\n{}", span, body);
    };

    auto reply = co_await client->chat_streamed(system, user(transcript), kFinalTimeoutSecs, sink);
    // Guards the retry below: if every segment was refused, the fallback would hold nothing but
    // its header.
    const bool anyMinutes =
        std::ranges::any_of(segments, [](const Segment& s) { return !s.refused; });
    // Only a refusal is retried, since the minutes are different text that may pass. Timeouts,
    // network errors and the like go straight back to the caller.
    if (!reply && reply.error().kind() == CoreError::Kind::Refused && anyMinutes) {
        log_warn("[notes] finalize refused on the transcript, retrying from the minutes: {}",
                 reply.error().message());
        // Asked without the sink, so the text of this second answer does not stream; it shows up
        // once finalize_body stores the result.
        reply = co_await client->chat(system, user(minutes_fallback(segments)), kFinalTimeoutSecs);
    }
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    std::string notes(trim(*reply));
    // A reply of nothing but whitespace counts as a failure; otherwise an empty file would be
    // written and earlier final notes replaced.
    if (notes.empty()) {
        co_return std::unexpected(CoreError::api("empty response"));
    }
    // File access runs as blocking work, away from the threads that drive the tasks. The lambda
    // takes a copy of the notes because the original is moved into the result afterwards.
    auto path = co_await spawn_blocking([notes, last = lines.back().time] {
        return NotesFile::write(NotesEngine::documents_dir(), notes, last);
    });
    if (!path) {
        co_return std::unexpected(path.error());
    }
    co_return WrittenNotes{std::move(notes), std::move(*path)};
}

// The key points of the part minutes, reduced group by group until one group is left.
Task<std::string> key_points_of(std::shared_ptr<ChatModel> client, SmallWords w,
                                std::vector<std::string> items, std::string transcript) {
    const auto system = key_points_of_minutes_prompt(w);
    const auto used = chars(system);
    // What the system prompt leaves of 4400 characters is the size limit of a group: a prompt of
    // 900 leaves 3500. The comparison keeps the unsigned subtraction from wrapping round.
    const auto budget = used < kKeyPointsContextChars ? kKeyPointsContextChars - used : 0;
    // Each round packs the items into groups and asks for key points of each group; the answers
    // are the items of the next round. Twelve part minutes that fit into three groups give up to
    // three answers, which may then fit into one group and end the loop.
    for (int round = 0; round < kKeyPointsRounds; ++round) {
        const auto groups = pack(items, budget);
        std::vector<std::string> results;
        for (const auto& group : groups) {
            const auto reply = co_await client->chat(system, std::format("Minutes:\n{}", group),
                                                     kPieceTimeoutSecs);
            // A failed group is skipped: its points are lost, but the other groups still count.
            if (!reply) {
                log_warn("[notes] key points error: {}", reply.error().display());
                continue;
            }
            const auto trimmed = trim(*reply);
            if (!trimmed.empty()) {
                // Times are checked against the transcript and not against the group, because the
                // group is itself text the model wrote.
                results.push_back(known_times(paren_times(trimmed), transcript));
            }
        }
        // A single group means that its answer covers everything left. No results at all means
        // that there is nothing to reduce further, and the empty string tells the caller to do
        // without key points.
        if (groups.size() == 1 || results.empty()) {
            if (results.empty()) {
                co_return std::string();
            }
            // The small model may answer with bare bullets; they get the key points heading so
            // that the document keeps its shape.
            co_return has_heading(results.front())
                ? results.front()
                : std::format("## {}\n\n{}", w.keyPoints, results.front());
        }
        items = std::move(results);
    }
    // Reached when six rounds have not come down to one group. The caller treats it like a failure
    // and gives the discussion alone.
    co_return std::string();
}

// Notes for the small on-device model, whose context holds a few thousand characters: one
// request for a short transcript, else minutes part by part and key points drawn from them.
Task<std::string> notes_by_parts(std::vector<std::string> glossary,
                                 std::shared_ptr<ChatModel> client, std::string language,
                                 std::string transcript, std::shared_ptr<TextSink> sink) {
    const auto w = SmallWords::for_transcript(transcript, language);
    const auto terms = join(glossary, ", ");
    // A glossary of more than 300 characters is left out entirely, not cut, since it would eat
    // into the room for the transcript.
    const auto spelling =
        !terms.empty() && chars(terms) <= kSpellingChars
            ? std::format(" Spell these names and terms exactly like this: {}.", terms)
            : std::string();
    const auto rules = std::string(kRules) + spelling;

    const auto shortPrompt = short_notes_prompt(w, rules);
    // The 30 covers the 20 characters of "Meeting transcript:\n" with a little to spare. With a
    // prompt of 1,700 characters, a transcript of up to 2,870 goes out in one request.
    if (chars(shortPrompt) + chars(transcript) + 30 <= kSmallContextChars) {
        report_status(sink, "整理笔记 / writing the notes");
        const auto minutes = co_await part_minutes(
            client, shortPrompt, std::format("Meeting transcript:\n{}", transcript), transcript,
            kOneRequestBullets);
        // A refusal or an empty answer falls through to the pass by parts, where smaller pieces
        // may still give something. Any other error ends the run, as the parts would go to the
        // same model.
        if (!minutes && minutes.error().kind() == CoreError::Kind::Refused) {
            log_warn("[notes] the whole transcript was refused ({}), going through it in segments",
                     minutes.error().message());
        } else if (!minutes) {
            co_return std::unexpected(minutes.error());
        } else if (minutes->empty()) {
            log_warn("[notes] no usable notes in one request, going through the transcript in "
                     "segments");
        } else {
            auto notes = has_heading(*minutes) ? *minutes
                                               : std::format("## {}\n\n{}", w.keyPoints, *minutes);
            report_text(sink, notes);
            co_return notes;
        }
    }

    const auto partPrompt = part_prompt(w, rules);
    const auto used = chars(partPrompt) + kPromptReserveChars;
    // With a part prompt of 1,900 characters, 2,400 are used and a part may hold 2,200. A prompt
    // of 1,500 would leave 2,600, which is cut to 2,400; one of 3,700 would leave 400, which is
    // raised to 600.
    const auto partChars = std::clamp<std::size_t>(
        used < kSmallContextChars ? kSmallContextChars - used : 0, kMinPartChars, kMaxPartChars);
    const auto parts = small_chunks(transcript, partChars, kPartLines);
    const auto n = parts.size();

    // Minutes of the latest part that gave any. Refused and empty parts leave it alone, so the
    // context may come from further back than the part directly before.
    std::string previous;
    std::vector<std::string> sections;
    std::vector<std::string> kept;
    std::size_t refused = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        const auto& part = parts[i - 1];
        report_status(sink, std::format("整理第 {}/{} 段 / segment {} of {}", i, n, i, n));
        std::string user;
        if (!previous.empty()) {
            user = std::format(
                "Minutes of the part before (for context, do not repeat them):\n{}\n\n---\n\n",
                previous);
        }
        user += std::format("This part of the transcript:\n{}", part);
        const auto minutes = co_await part_minutes(client, partPrompt, user, part, kPartBullets);
        // A refusal costs only this part; the count decides which error is given if no part yields
        // minutes.
        if (!minutes && minutes.error().kind() == CoreError::Kind::Refused) {
            refused += 1;
            log_warn("[notes] segment {} of {} refused, skipped: {}", i, n,
                     minutes.error().message());
            continue;
        }
        // Any other error ends the whole run, including the sections gathered so far, even though
        // the sink has already seen them.
        if (!minutes) {
            co_return std::unexpected(minutes.error());
        }
        if (minutes->empty()) {
            continue;
        }
        // Keeps the first 400 characters. The count is turned into a byte offset first, so that
        // the cut does not split a multi-byte character.
        previous = minutes->substr(0, byte_offset_of_char(*minutes, kPreviousMinutesChars));
        const auto span = chunk_span(part);
        // The part's own time span is the preferred label; when chunk_span finds none, the part
        // number stands in, in Chinese or English.
        const auto label = span                      ? *span
                           : w.language == "Chinese" ? std::format("第 {} 段", i)
                                                     : std::format("Part {}", i);
        auto section = std::format("### {}\n\n{}", label, *minutes);
        report_text(sink, section + "\n\n");
        sections.push_back(std::move(section));
        // Kept apart from the sections because the key points are drawn from the bare minutes,
        // without the "### " labels.
        kept.push_back(*minutes);
    }
    if (sections.empty()) {
        co_return std::unexpected(refused > 0 ? CoreError::refused("every segment was refused")
                                              : CoreError::api("empty response"));
    }
    log_info("[notes] in segments: {} piece(s), {} with minutes, {} refused", n, sections.size(),
             refused);
    report_status(sink, "提炼要点 / drawing the key points");

    const auto keyPoints = co_await spawn(key_points_of(client, w, std::move(kept), transcript));
    const auto body = std::format("## {}\n\n{}", w.discussion, join(sections, "\n\n"));
    // Key points are an extra: if they fail or come out empty, the discussion is still a usable
    // result and is returned without an error.
    if (!keyPoints || keyPoints->empty()) {
        co_return body;
    }
    // Written last but placed first. The sink received only the sections, so the complete document
    // is the returned string and not the sum of the streamed text.
    co_return std::format("{}\n\n{}", *keyPoints, body);
}

// Expects a client that is not null; summarize_impl checks that. Everything comes in by value, so
// the task does not depend on the engine staying alive.
Task<std::string> summarize_transcript(std::string transcript, std::vector<std::string> glossary,
                                       std::string language, std::string notesPrompt,
                                       std::string minutesPrompt, std::shared_ptr<ChatModel> client,
                                       std::shared_ptr<TextSink> sink) {
    std::string t(trim(transcript));
    if (t.empty()) {
        co_return std::unexpected(CoreError::api("empty transcript"));
    }
    // Without the HTTP provider the small model does the work. It gets the raw glossary and
    // language because notes_by_parts builds its own prompts and does not use the two passed in.
    if (!client->api_available()) {
        co_return co_await spawn(
            notes_by_parts(std::move(glossary), client, std::move(language), std::move(t), sink));
    }

    report_status(sink, "通读转写，理解主题和术语 / reading the transcript");
    std::string context;
    const auto read = co_await client->chat(
        std::string(kContextPrompt),
        std::format("Transcript:\n{}", head_tail(t, kContextHeadTailBytes)), kContextTimeoutSecs);
    // The context is optional: if this request fails, the error is dropped and the notes are
    // requested without the introduction.
    if (read) {
        context = std::string(trim(*read));
    }
    report_status(sink, "整理笔记 / writing the notes");

    std::string body;
    if (t.size() <= kOneRequestBytes) {
        body = t;
    } else {
        std::vector<std::string> minutes;
        for (const auto& piece : line_chunks(t, kPieceBytes)) {
            const auto reply = co_await client->chat(
                minutesPrompt, std::format("Transcript of the newest segment:\n{}", piece),
                kPieceTimeoutSecs);
            // A failed piece is passed over so that one bad request does not cost the whole
            // summary; the notes are then written from the remaining pieces.
            if (!reply) {
                continue;
            }
            const auto trimmed = trim(*reply);
            if (!trimmed.empty() && !is_none(trimmed)) {
                minutes.emplace_back(trimmed);
            }
        }
        body = "(Long meeting; these are the segment minutes.)\n\n" + join(minutes, "\n\n");
    }
    const auto user =
        context.empty()
            ? std::format("Meeting transcript:\n\n{}", body)
            : std::format("What this meeting is about (context, not part of the notes):\n{}\n\n"
                          "---\n\nMeeting transcript:\n\n{}",
                          context, body);

    CoreResult<std::string> reply;
    if (sink) {
        reply = co_await client->chat_streamed(notesPrompt, user, kFinalTimeoutSecs, sink);
    } else {
        reply = co_await client->chat(notesPrompt, user, kFinalTimeoutSecs);
    }
    if (reply) {
        auto notes = std::string(trim(*reply));
        if (!notes.empty()) {
            co_return notes;
        }
        // Turned into an error so that a blank answer takes the same fallback as a failed request.
        reply = std::unexpected(CoreError::api("empty response"));
    }
    const auto& error = reply.error();
    // A refusal is final here, and so is any failure on a transcript of 1,500 characters or fewer.
    // A 5,000-character transcript whose request timed out, for example, is tried again by parts.
    if (error.kind() != CoreError::Kind::Refused && chars(t) > kFallbackToPartsChars) {
        log_warn("[notes] whole-transcript pass failed ({}), going through it in segments",
                 error.display());
        auto parts = co_await spawn(
            notes_by_parts(std::move(glossary), client, std::move(language), std::move(t), sink));
        // If the parts fail too, their error is dropped and the caller gets the one from the first
        // pass, which names the original cause.
        if (parts) {
            co_return parts;
        }
    }
    co_return std::unexpected(error);
}

} // namespace

// Returned with its placeholders unfilled; pass it through with_glossary() before use.
std::string_view NotesEngine::notes_prompt() {
    return kNotesPrompt;
}

Future<bool> NotesEngine::finalize(bool reset) {
    // Claimed before anything is copied or reset: a finalize that finds another one running
    // changes nothing, so that the running one keeps its session and its result.
    if (finalizing_.exchange(true)) {
        return Future<bool>::ready_with(false);
    }
    std::vector<NotesLine> lines;
    std::vector<Segment> segments;
    std::uint64_t generation = 0;
    {
        // Copy and reset happen under one lock, so a line added from another thread lands either
        // in this copy or in the new session, never between them.
        std::lock_guard lock(stateMutex_);
        lines = state_.lines;
        segments = state_.segments;
        if (reset) {
            reset_locked();
        }
        if (!lines.empty()) {
            state_.partial.clear();
            state_.status.clear();
            state_.dirty = true;
        }
        // Read after the reset, so that the reset asked for by this very call does not make its
        // own result look stale in finalize_body.
        generation = state_.generation;
    }
    if (lines.empty()) {
        // No task will run to release the claim, so it is released here; otherwise every later
        // finalize would give false.
        finalizing_.store(false);
        return Future<bool>::ready_with(false);
    }
    // The task shares ownership of the engine and takes the model as it is now: a later set_llm()
    // does not affect a run that has started.
    return spawn(finalize_body(shared_from_this(), std::move(lines), std::move(segments), model(),
                               generation));
}

Task<bool> NotesEngine::finalize_body(std::shared_ptr<NotesEngine> self,
                                      std::vector<NotesLine> lines, std::vector<Segment> segments,
                                      std::shared_ptr<ChatModel> model, std::uint64_t generation) {
    // Read before the lines are moved into the task below.
    const double base = lines.front().time;
    auto sink = std::make_shared<PartialSink>(self, generation);
    const auto written = co_await spawn(write_final_notes(std::move(lines), std::move(segments),
                                                          self->with_glossary(kNotesPrompt),
                                                          std::move(model), std::move(sink)));
    bool stale = false;
    {
        std::lock_guard lock(self->stateMutex_);
        auto& st = self->state_;
        // Comparison and store share one lock, so a reset cannot slip in between and have old
        // notes written into the new session.
        if (st.generation == generation) {
            if (written) {
                st.final_notes = written->notes;
                st.final_path = written->path;
                st.final_base = base;
                st.last_error.clear();
            } else {
                // Only the error line changes on failure; final notes from an earlier run stay in
                // the document.
                st.last_error =
                    std::format("整理失败 / finalize failed: {}", written.error().display());
            }
            // The streamed text has served its purpose either way: it is replaced by the final
            // notes or belongs to a failed run.
            st.partial.clear();
            st.status.clear();
            st.dirty = true;
        } else {
            stale = true;
        }
    }
    if (stale) {
        log_info("[notes] finalize finished after a reset; result dropped");
    }
    // Cleared before the answer is given, so that a caller may finalize again at once.
    self->finalizing_.store(false);
    // The caller gets the real outcome even when the result was stale: after a reset, true still
    // means that the file was written.
    if (!written) {
        co_return std::unexpected(written.error());
    }
    co_return true;
}

Future<std::string> NotesEngine::summarize(std::string transcript) {
    // The null sink makes the last request a plain chat() instead of a streamed one and silences
    // the progress texts.
    return summarize_impl(std::move(transcript), nullptr);
}

Future<std::string> NotesEngine::summarize_streaming(std::string transcript,
                                                     std::shared_ptr<TextSink> sink) {
    return summarize_impl(std::move(transcript), std::move(sink));
}

Future<std::string> NotesEngine::summarize_impl(std::string transcript,
                                                std::shared_ptr<TextSink> sink) {
    auto client = model();
    // Answered with a finished future, without starting a task; summarize_transcript relies on
    // this check.
    if (!client) {
        return Future<std::string>::ready_with(
            std::unexpected(CoreError::unavailable(std::string(kNoClient))));
    }
    // Prompts, glossary and language are all taken at the time of the call, so later changes to
    // the settings do not reach a summary under way.
    auto notesPrompt = with_glossary(kNotesPrompt);
    auto minutesPrompt = with_glossary(minutes_prompt());
    std::vector<std::string> glossary;
    {
        // Each setting is copied under its own lock in a short scope, so these two locks are never
        // held together and none is held while the model works.
        std::lock_guard lock(glossaryMutex_);
        glossary = glossary_;
    }
    std::string language;
    {
        std::lock_guard lock(languageMutex_);
        language = language_;
    }
    return spawn(summarize_transcript(
        std::move(transcript), std::move(glossary), std::move(language), std::move(notesPrompt),
        std::move(minutesPrompt), std::move(client), std::move(sink)));
}

} // namespace pelnor
